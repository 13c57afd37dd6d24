#include "text/decimal.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace quendrix::text {

namespace {

// An optional sign, then digits only, within Int's range.
template <class Int>
std::optional<Int> parse_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  const std::uint64_t max_positive = std::numeric_limits<Int>::max();
  if (magnitude > (negative ? max_positive + 1 : max_positive)) return std::nullopt;
  // Unsigned negation, then the modular conversion: exact down to the minimum.
  return static_cast<Int>(negative ? 0 - magnitude : magnitude);
}

}  // namespace

std::optional<std::int32_t> parse_int32(std::string_view text) {
  return parse_signed<std::int32_t>(text);
}

std::optional<std::int64_t> parse_int64(std::string_view text) {
  return parse_signed<std::int64_t>(text);
}

std::optional<double> parse_double(std::string_view text) {
  // from_chars takes a leading "-" only, and reads "nan(...)" forms too.
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+' || (body.front() == '-' && text.front() == '+')) {
    return std::nullopt;
  }
  if (body.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0.0;
  const char* last = body.data() + body.size();
  const auto [end, error] = std::from_chars(body.data(), last, value, std::chars_format::general);
  // A magnitude beyond a double's range counts as unreadable.
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace quendrix::text
