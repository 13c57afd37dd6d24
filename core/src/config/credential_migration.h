#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "core_error.h"

namespace quendrix {

// The legacy plaintext user name and password of a loaded configuration.
struct PlaintextCredentials {
  std::optional<std::string> username;
  std::optional<std::string> password;

  // Both present and non-empty: they can go to the credential store, after
  // which the file is rewritten without them.
  bool movable() const;
  // A password that cannot go to the store (no user name beside it): it
  // stays in the file.
  bool password_stays() const;
};

// Takes both out of `config`: from here on the program never holds them in
// its configuration, whatever becomes of the file.
PlaintextCredentials take_plaintext_credentials(Config& config);

// Why a password stays in the file, for password_in_clear_notice.
inline constexpr std::string_view kNoUsernameBeside = "the file sets no username to store it with";
inline constexpr std::string_view kEndedBeforeTheStore =
    "the program ended before the credential store answered";
std::string store_refused_reason(const CoreError& error);
std::string file_not_rewritten_reason(const CoreError& error);

// The one line that says the password is still in `file` in the clear, and why.
std::string password_in_clear_notice(const std::filesystem::path& file, std::string_view why);

}  // namespace quendrix
