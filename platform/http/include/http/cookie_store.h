#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/url.h"

namespace quendrix::http {

// The HTTP agent's own cookies (RFC 6265): domain and path matching,
// host-only cookies, Secure, Max-Age and Expires. Without a public suffix
// list a Domain attribute must hold an inner dot or equal the host.
class CookieStore {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::size_t kMaxCookies = 3000;
  // Per domain, as browsers keep them; the oldest of the domain goes first.
  static constexpr std::size_t kMaxCookiesPerDomain = 180;
  static constexpr std::size_t kMaxCookieBytes = 4096;

  // One Set-Cookie value received from `origin`; what does not read, or
  // holds a control character other than HTAB, is ignored.
  void store(std::string_view set_cookie, const Url& origin, Clock::time_point now);
  // The Cookie header value for a request to `target`: matching pairs,
  // longer paths first, then older ones first, joined by ';'. Empty when no
  // cookie matches.
  std::string header_for(const Url& target, Clock::time_point now) const;
  // The same cookies as name and value, in that order.
  using Pair = std::pair<std::string, std::string>;
  std::vector<Pair> pairs_for(const Url& target, Clock::time_point now) const;
  // Every stored cookie as name and value, oldest first, whatever its domain.
  std::vector<Pair> pairs() const;
  std::size_t size() const { return cookies_.size(); }
  // Every stored value, whatever its domain.
  std::vector<std::string> values() const;

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    Clock::time_point expiry;
    bool persistent = false;
    bool host_only = true;
    bool secure = false;
    std::uint64_t created = 0;
  };

  void drop_expired(Clock::time_point now);
  void drop_oldest_of(const std::string& domain);

  std::vector<Cookie> cookies_;
  std::uint64_t next_created_ = 0;
};

}  // namespace quendrix::http
