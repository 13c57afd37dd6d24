#pragma once

#include <map>
#include <span>
#include <string>

namespace quendrix::dxtrade {

// The session's own cookies: name to value, nothing else of a cookie kept.
// Names are compared exactly; a newer value replaces the older one.
using CookieJar = std::map<std::string, std::string>;

// Stores the cookie of each Set-Cookie value, in the order given. Only the
// text before the first ';' counts; a piece without '=' is skipped.
void store_set_cookies(CookieJar& jar, std::span<const std::string> set_cookie_values);

// "name=value" pairs joined by "; "; the empty text for an empty jar.
std::string cookie_header(const CookieJar& jar);

}  // namespace quendrix::dxtrade
