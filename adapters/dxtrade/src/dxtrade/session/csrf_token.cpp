/*
 * Pulls the csrf token out of the landing page by plain substring search, without parsing the
 * HTML.
 */
#include "dxtrade/session/csrf_token.h"

namespace quendrix::dxtrade {

std::string find_csrf_token(std::string_view page) {
  constexpr std::string_view kName = R"(name="csrf")";
  constexpr std::string_view kContent = R"(content=")";
  const auto name_at = page.find(kName);
  if (name_at == std::string_view::npos) return {};
  // The search for content starts at the name, so the attribute must follow name="csrf".
  const auto content_at = page.find(kContent, name_at);
  if (content_at == std::string_view::npos) return {};
  const auto value_at = content_at + kContent.size();
  const auto quote_at = page.find('"', value_at);
  if (quote_at == std::string_view::npos) return {};
  // A content="" value gives an empty token, the same result as a missing tag.
  return std::string(page.substr(value_at, quote_at - value_at));
}

}  // namespace quendrix::dxtrade
