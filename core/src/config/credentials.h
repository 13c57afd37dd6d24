#pragma once

#include <string>
#include <string_view>

#include "core_error.h"
#include "keyring/credential_store.h"

namespace quendrix {

// Where the dxTrade user name and password live in the credential store.
inline constexpr std::string_view kCredentialService = "quendrix";
inline constexpr std::string_view kUsernameEntry = "username";
inline constexpr std::string_view kPasswordEntry = "password";

struct Credentials {
  std::string username;
  std::string password;
  friend bool operator==(const Credentials&, const Credentials&) = default;
};

// Reads the user name, then the password; the first failure ends it.
// `service` is for tests that must not share entries; callers leave it.
Result<Credentials> load_credentials(keyring::CredentialStore& store,
                                     std::string_view service = kCredentialService);

// A failed read with the store's own kind of failure, for callers that tell
// a store that did not answer from one that holds nothing yet.
struct CredentialsReadFailure {
  CoreError error;
  keyring::StoreErrorKind store_kind;
};
std::expected<Credentials, CredentialsReadFailure> read_credentials(
    keyring::CredentialStore& store, std::string_view service = kCredentialService);

// Writes the user name, then the password. A failed password leaves the new
// user name stored.
Result<void> save_credentials(keyring::CredentialStore& store, std::string_view username,
                              std::string_view password,
                              std::string_view service = kCredentialService);

}  // namespace quendrix
