#pragma once

#include "keyring/credential_store.h"

namespace quendrix::keyring {

// The Secret Service of the desktop session (gnome-keyring, KWallet, ...)
// reached through libsecret. An entry is an item with the attributes
// service=<service> and username=<entry name>; new items go to the default
// collection. Every call connects anew; calls from several threads are
// serialised.
class LibsecretStore final : public CredentialStore {
 public:
  StoreResult<std::string> get(std::string_view service, std::string_view entry) override;
  StoreResult<void> set(std::string_view service, std::string_view entry,
                        std::string_view secret) override;
  StoreResult<void> remove(std::string_view service, std::string_view entry) override;
};

}  // namespace quendrix::keyring
