#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/cookie_store.h"

namespace quendrix::dxtrade {

// The session's own cookies: those the landing page, the login and the
// account switches set, kept as a browser keeps them (Domain, Path, Secure,
// expiry), so a request carries only the cookies meant for its address:
// never a Secure one over plain http, never another host's. Capped as a
// browser caps the cookies of one host, so a platform that floods it cannot
// make every later request huge.
class CookieJar {
 public:
  static constexpr std::size_t kMaxCookies = http::CookieStore::kMaxCookiesPerDomain;
  // Name and value together; a larger cookie is dropped, as browsers do.
  static constexpr std::size_t kMaxCookieBytes = http::CookieStore::kMaxCookieBytes;

  // The cookie of each Set-Cookie value of an answer from `origin` (the
  // answer's own address), in the order given.
  void store(std::span<const std::string> set_cookie_values, std::string_view origin);
  // The Cookie header value for a request to `target`: "name=value" pairs
  // joined by "; "; the empty text when no cookie is meant for it.
  std::string header_for(std::string_view target) const;

  // Every cookie kept, as name and value, oldest first.
  std::vector<std::pair<std::string, std::string>> pairs() const { return cookies_.pairs(); }
  std::size_t size() const { return cookies_.size(); }
  // The value of the newest cookie named `name`.
  std::optional<std::string> value(std::string_view name) const;

 private:
  http::CookieStore cookies_;
};

}  // namespace quendrix::dxtrade
