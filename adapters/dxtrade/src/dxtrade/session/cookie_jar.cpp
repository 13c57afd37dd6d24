/*
 * Wraps http::CookieStore for the session. store parses the answer's address and files each
 * Set-Cookie value against it, header_for builds a Cookie header from the pairs meant for a URL,
 * and value finds a cookie by name.
 */
#include "dxtrade/session/cookie_jar.h"

#include <chrono>

#include "http/url.h"

namespace quendrix::dxtrade {

void CookieJar::store(std::span<const std::string> set_cookie_values, std::string_view origin) {
  const auto url = http::parse_url(origin);
  // An address that does not parse stores nothing, just as header_for then returns the empty text.
  if (!url) return;
  // One timestamp for the whole answer, so each of its cookies is judged against the same time.
  const auto now = http::CookieStore::Clock::now();
  for (const std::string& value : set_cookie_values) cookies_.store(value, *url, now);
}

std::string CookieJar::header_for(std::string_view target) const {
  const auto url = http::parse_url(target);
  if (!url) return {};
  std::string header;
  for (const auto& [name, value] : cookies_.pairs_for(*url, http::CookieStore::Clock::now())) {
    if (!header.empty()) header += "; ";
    header += name;
    header += '=';
    header += value;
  }
  return header;
}

std::optional<std::string> CookieJar::value(std::string_view name) const {
  std::optional<std::string> newest;
  for (auto& [stored, value] : cookies_.pairs()) {
    // Overwrites on every match, so the last one in the oldest-first list, the newest, wins.
    if (stored == name) newest = std::move(value);
  }
  return newest;
}

}  // namespace quendrix::dxtrade
