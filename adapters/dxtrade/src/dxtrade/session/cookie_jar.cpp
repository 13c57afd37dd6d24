#include "dxtrade/session/cookie_jar.h"

#include <algorithm>
#include <string_view>

#include "text/white_space.h"

namespace quendrix::dxtrade {

CookieJar::CookieJar(std::initializer_list<std::pair<std::string, std::string>> cookies) {
  for (const auto& [name, value] : cookies) set(name, value);
}

void CookieJar::set(std::string name, std::string value) {
  if (name.size() + value.size() > kMaxCookieBytes) return;
  if (const auto same = entries_.find(name); same != entries_.end()) {
    same->second.value = std::move(value);
    return;
  }
  if (entries_.size() == kMaxCookies) drop_oldest();
  entries_.emplace(std::move(name), Entry{std::move(value), next_age_++});
}

void CookieJar::drop_oldest() {
  const auto oldest = std::ranges::min_element(
      entries_, [](const auto& a, const auto& b) { return a.second.age < b.second.age; });
  if (oldest != entries_.end()) entries_.erase(oldest);
}

bool operator==(const CookieJar& a, const CookieJar& b) {
  return std::ranges::equal(a.entries_, b.entries_, [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.value == y.second.value;
  });
}

void store_set_cookies(CookieJar& jar, std::span<const std::string> set_cookie_values) {
  for (const std::string& header_value : set_cookie_values) {
    std::string_view pair = header_value;
    pair = pair.substr(0, pair.find(';'));
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    jar.set(std::string(text::trim_white_space(pair.substr(0, equals))),
            std::string(text::trim_white_space(pair.substr(equals + 1))));
  }
}

std::string cookie_header(const CookieJar& jar) {
  std::string header;
  for (const auto& [name, entry] : jar) {
    if (!header.empty()) header += "; ";
    header += name;
    header += '=';
    header += entry.value;
  }
  return header;
}

}  // namespace quendrix::dxtrade
