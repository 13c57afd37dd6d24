/*
 * Header lookups over a recorded request's wire-order header list, names matched by ASCII
 * comparison without regard to case.
 */
#include "fake_dxtrade/recorded_request.h"

#include "text/ascii.h"

namespace quendrix::testing {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    // The first match wins; later repeats show only through header_values.
    if (text::ascii_iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& h : headers) {
    if (text::ascii_iequals(h.name, name)) values.push_back(h.value);
  }
  return values;
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  names.reserve(headers.size());
  // Names keep their spelling and their repeats.
  for (const auto& h : headers) names.push_back(h.name);
  return names;
}

}  // namespace quendrix::testing
