#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace quendrix::dxtrade {

// The session's own cookies: name to value, nothing else of a cookie kept.
// Names are compared exactly; a newer value replaces the older one and keeps
// the older one's age. Capped as a browser caps the cookies of one host, so
// a platform that floods it cannot make every later request huge.
class CookieJar {
 public:
  static constexpr std::size_t kMaxCookies = 180;
  // Name and value together; a larger cookie is dropped, as browsers do.
  static constexpr std::size_t kMaxCookieBytes = 4096;

  struct Entry {
    std::string value;
    std::uint64_t age = 0;
  };
  using Entries = std::map<std::string, Entry>;

  CookieJar() = default;
  CookieJar(std::initializer_list<std::pair<std::string, std::string>> cookies);

  // Stores or replaces one cookie; the oldest goes when the jar is full.
  void set(std::string name, std::string value);

  std::size_t size() const { return entries_.size(); }
  std::size_t count(const std::string& name) const { return entries_.count(name); }
  const std::string& at(const std::string& name) const { return entries_.at(name).value; }
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }

  // Same names with the same values; ages do not count.
  friend bool operator==(const CookieJar& a, const CookieJar& b);

 private:
  void drop_oldest();

  Entries entries_;
  std::uint64_t next_age_ = 0;
};

// Stores the cookie of each Set-Cookie value, in the order given. Only the
// text before the first ';' counts; a piece without '=' is skipped.
void store_set_cookies(CookieJar& jar, std::span<const std::string> set_cookie_values);

// "name=value" pairs joined by "; "; the empty text for an empty jar.
std::string cookie_header(const CookieJar& jar);

}  // namespace quendrix::dxtrade
