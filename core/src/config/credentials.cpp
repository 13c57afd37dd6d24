/*
 * Reads and writes the two credential entries under one service name in a
 * keyring::CredentialStore, turning store failures into Config errors whose text names the entry.
 * read_credentials keeps the store's kind of failure beside the error; load_credentials drops it
 * and otherwise does the same.
 */
#include "config/credentials.h"

#include <fmt/format.h>

#include "expected/try.h"

namespace quendrix {
namespace {

// The message names the entry, e.g. Failed to load password from keyring: followed by the store's
// text, and the store's failure kind is copied alongside it.
std::expected<std::string, CredentialsReadFailure> load_entry(keyring::CredentialStore& store,
                                                              std::string_view service,
                                                              std::string_view entry) {
  auto value = store.get(service, entry);
  if (!value) {
    return std::unexpected(
        CredentialsReadFailure{CoreError::config(fmt::format("Failed to load {} from keyring: {}",
                                                             entry, value.error().text())),
                               value.error().kind});
  }
  return std::move(*value);
}

Result<void> save_entry(keyring::CredentialStore& store, std::string_view service,
                        std::string_view entry, std::string_view value) {
  auto saved = store.set(service, entry, value);
  if (!saved) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to save {} to keyring: {}", entry, saved.error().text())));
  }
  return {};
}

}  // namespace

std::expected<Credentials, CredentialsReadFailure> read_credentials(keyring::CredentialStore& store,
                                                                    std::string_view service) {
  // A failed user name read returns before the password is asked for, so at most one read failure
  // is reported.
  std::string username = QUENDRIX_TRY(load_entry(store, service, kUsernameEntry));
  std::string password = QUENDRIX_TRY(load_entry(store, service, kPasswordEntry));
  return Credentials{std::move(username), std::move(password)};
}

Result<Credentials> load_credentials(keyring::CredentialStore& store, std::string_view service) {
  auto read = read_credentials(store, service);
  if (!read) return std::unexpected(std::move(read.error().error));
  return std::move(*read);
}

Result<void> save_credentials(keyring::CredentialStore& store, std::string_view username,
                              std::string_view password, std::string_view service) {
  // The user name goes first; if writing it fails, the password entry is not touched.
  if (auto saved = save_entry(store, service, kUsernameEntry, username); !saved) return saved;
  return save_entry(store, service, kPasswordEntry, password);
}

}  // namespace quendrix
