#include "session/cookie_jar.h"

#include <string_view>

#include "session/unicode_trim.h"

namespace quendrix::dxtrade {

void store_set_cookies(CookieJar& jar, std::span<const std::string> set_cookie_values) {
  for (const std::string& header_value : set_cookie_values) {
    std::string_view pair = header_value;
    pair = pair.substr(0, pair.find(';'));
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    jar.insert_or_assign(std::string(trim_unicode_white_space(pair.substr(0, equals))),
                         std::string(trim_unicode_white_space(pair.substr(equals + 1))));
  }
}

std::string cookie_header(const CookieJar& jar) {
  std::string header;
  for (const auto& [name, value] : jar) {
    if (!header.empty()) header += "; ";
    header += name;
    header += '=';
    header += value;
  }
  return header;
}

}  // namespace quendrix::dxtrade
