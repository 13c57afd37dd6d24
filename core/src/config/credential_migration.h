#pragma once

#include <filesystem>

#include "config/config.h"
#include "keyring/credential_store.h"

namespace quendrix {

// Takes the legacy plaintext user name and password out of `config`. When
// both were present and non-empty they go to the credential store and, once
// stored, the file at `loaded_path` is rewritten without them. Failures are
// ignored: the values are gone from memory either way, and a file that could
// not be rewritten still holds them for the next start.
void migrate_plaintext_credentials(Config& config, const std::filesystem::path& loaded_path,
                                   keyring::CredentialStore& store);

}  // namespace quendrix
