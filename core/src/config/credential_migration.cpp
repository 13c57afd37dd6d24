#include "config/credential_migration.h"

#include <utility>

#include "config/credentials.h"
#include "config/save_config.h"

namespace quendrix {

void migrate_plaintext_credentials(Config& config, const std::filesystem::path& loaded_path,
                                   keyring::CredentialStore& store) {
  auto username = std::exchange(config.broker.username, std::nullopt);
  auto password = std::exchange(config.broker.password, std::nullopt);
  if (!username || !password || username->empty() || password->empty()) return;
  if (!save_credentials(store, *username, *password)) return;
  (void)save_config(config, loaded_path);
}

}  // namespace quendrix
