#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keyring/credential_store.h"

namespace quendrix::keyring {

// A credential store held in memory, for tests. It can be told to fail an
// operation, for every entry or for one entry name, and it records the calls
// it received in order.
class MemoryStore final : public CredentialStore {
 public:
  enum class Operation { Get, Set, Remove };

  struct Call {
    Operation operation;
    std::string service;
    std::string entry;
    friend bool operator==(const Call&, const Call&) = default;
  };

  StoreResult<std::string> get(std::string_view service, std::string_view entry) override;
  StoreResult<void> set(std::string_view service, std::string_view entry,
                        std::string_view secret) override;
  StoreResult<void> remove(std::string_view service, std::string_view entry) override;

  // Makes every later `operation` fail with `error`; with an entry name only
  // the calls for that entry fail. Stays in force until clear_failures().
  void fail(Operation operation, StoreError error, std::optional<std::string> entry = {});
  void clear_failures();

  // Stores bytes as they are, bypassing the checks of set(), to stand for a
  // value some other program wrote.
  void put_raw(std::string_view service, std::string_view entry, std::string bytes);
  // The stored bytes, without the checks of get().
  std::optional<std::string> peek(std::string_view service, std::string_view entry) const;

  std::vector<Call> calls() const;

 private:
  struct Failure {
    Operation operation;
    std::optional<std::string> entry;
    StoreError error;
  };

  using Key = std::pair<std::string, std::string>;

  // Records the call; returns the injected failure that applies, if any.
  std::optional<StoreError> begin(Operation operation, std::string_view service,
                                  std::string_view entry);

  mutable std::mutex mutex_;
  std::map<Key, std::string> values_;
  std::vector<Failure> failures_;
  std::vector<Call> calls_;
};

}  // namespace quendrix::keyring
