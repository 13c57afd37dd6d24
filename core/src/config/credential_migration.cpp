/*
 * Sorts legacy plaintext credentials taken out of a loaded Config and builds the warning shown
 * when the password stays in the file. movable and password_stays never both hold: the first needs
 * both texts non-empty, the second a non-empty password beside an absent or empty user name.
 */
#include "config/credential_migration.h"

#include <utility>

#include <fmt/format.h>

namespace quendrix {

bool PlaintextCredentials::movable() const {
  return username && password && !username->empty() && !password->empty();
}

bool PlaintextCredentials::password_stays() const {
  return password && !password->empty() && (!username || username->empty());
}

// std::exchange empties both configuration fields even when they held nothing.
PlaintextCredentials take_plaintext_credentials(Config& config) {
  return PlaintextCredentials{std::exchange(config.broker.username, std::nullopt),
                              std::exchange(config.broker.password, std::nullopt)};
}

std::string store_refused_reason(const CoreError& error) {
  return fmt::format("moving it to the credential store failed ({})", error);
}

std::string file_not_rewritten_reason(const CoreError& error) {
  return fmt::format("it is in the credential store now, but the file could not be rewritten ({})",
                     error);
}

std::string password_in_clear_notice(const std::filesystem::path& file, std::string_view why) {
  return fmt::format("Warning: the password is still in {} in the clear: {}", file.string(), why);
}

}  // namespace quendrix
