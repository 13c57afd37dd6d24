#include "session/secret_mask.h"

#include <algorithm>

#include "session/unicode_trim.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

// Shorter values (flags like "1" or "en") are not secrets, and masking them
// would garble every text they occur in.
constexpr std::size_t kMinSecretBytes = 4;

void add_cookie_values(SecretMask& mask, std::string_view cookie_header) {
  while (!cookie_header.empty()) {
    const auto end = std::min(cookie_header.find(';'), cookie_header.size());
    const std::string_view pair = cookie_header.substr(0, end);
    if (const auto equals = pair.find('='); equals != std::string_view::npos)
      mask.add(trim_unicode_white_space(pair.substr(equals + 1)));
    cookie_header.remove_prefix(std::min(end + 1, cookie_header.size()));
  }
}

}  // namespace

SecretMask::SecretMask(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (name == "Cookie") add_cookie_values(*this, value);
    if (name == "X-CSRF-Token") add(value);
  }
}

void SecretMask::add(std::string_view secret) {
  if (secret.size() >= kMinSecretBytes) secrets_.emplace_back(secret);
  // Longest first, so a secret holding another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretMask::apply(std::string_view text) const {
  std::string masked(text);
  for (const std::string& secret : secrets_) {
    for (auto at = masked.find(secret); at != std::string::npos; at = masked.find(secret, at + 3)) {
      masked.replace(at, secret.size(), "***");
    }
  }
  return masked;
}

std::string SecretMask::shown(std::string_view text) const {
  return std::string(text::utf8_first_chars(apply(text), kShownBodyChars));
}

}  // namespace quendrix::dxtrade
