#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/session/request_headers.h"

namespace quendrix::dxtrade {

// Texts that must never reach a trace, a status line or an error: the
// password, the CSRF token and cookie values long enough to be ids. Answers from the platform
// (error pages echoing the request, login refusals) pass through it before
// they are shown. Collecting costs nothing per secret; the text and each
// unescaped reading of it are searched in one pass, however many secrets
// there are.
class SecretMask {
 public:
  SecretMask() = default;
  // The CSRF token and every cookie value carried by `headers`.
  explicit SecretMask(const HeaderList& headers);

  // A secret masked whatever its length (the password, the CSRF token): as
  // sent, upper-cased (an echo in capitals) and in base64.
  void add(std::string_view secret);
  // The password, and the base64 of "user:password" as a Basic
  // authorization header carries both.
  void add_credentials(std::string_view user, std::string_view password);
  // A cookie value, masked only from kMinCookieSecretBytes: shorter values
  // are flags and small numbers ("true", "en"), not ids or tokens.
  void add_cookie_value(std::string_view value);
  // The value of each "name=value" pair of a Cookie header.
  void add_cookie_header(std::string_view cookie_header);
  // The cookie of each Set-Cookie value.
  void add_set_cookies(std::span<const std::string> set_cookie_values);

  // Every occurrence of a secret in any of its forms, as is or escaped up to
  // three rounds deep in any mix of backslash escapes (JSON's, \xHH),
  // percent-encoding and HTML character references, replaced by "***", and
  // so is the value of every JSON member whose name is a secret's name.
  std::string apply(std::string_view text) const;
  // An answer body as an error or a trace shows it: masked, then cut to its
  // first kShownBodyChars characters.
  std::string shown(std::string_view text) const;

 private:
  // Every form of every secret, as the matcher looks for it.
  std::vector<std::string> forms_;
};

inline constexpr std::size_t kMinCookieSecretBytes = 8;

// How much of an answer body an error or a trace shows.
inline constexpr std::size_t kShownBodyChars = 500;

}  // namespace quendrix::dxtrade
