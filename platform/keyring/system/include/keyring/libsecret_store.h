#pragma once

#include <chrono>

#include "keyring/credential_store.h"

namespace quendrix::keyring {

// The Secret Service of the desktop session (gnome-keyring, KWallet, ...)
// reached through libsecret. An entry is an item with the attributes
// service=<service> and username=<entry name>; new items go to the default
// collection. Calls from several threads are serialised.
//
// Each call, its wait for an earlier one included, ends within
// `answer_bound`: a store that takes no calls (its daemon stopped) would
// otherwise hold the caller for D-Bus's own 25 s per message.
class LibsecretStore final : public CredentialStore {
 public:
  static constexpr std::chrono::milliseconds kAnswerBound{5000};

  explicit LibsecretStore(std::chrono::milliseconds answer_bound = kAnswerBound)
      : answer_bound_(answer_bound) {}

  StoreResult<std::string> get(std::string_view service, std::string_view entry) override;
  StoreResult<void> set(std::string_view service, std::string_view entry,
                        std::string_view secret) override;
  StoreResult<void> remove(std::string_view service, std::string_view entry) override;

 private:
  std::chrono::milliseconds answer_bound_;
};

}  // namespace quendrix::keyring
