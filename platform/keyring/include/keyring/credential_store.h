#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::keyring {

enum class StoreErrorKind {
  PlatformFailure,  // the store answered with a failure
  NoStorageAccess,  // the store cannot be reached (no session bus, locked, ...)
  NoEntry,          // nothing stored under that service and entry name
  BadEncoding,      // the stored value is not UTF-8 text
  TooLong,          // a name or value exceeds a limit of the store
  Invalid,          // a name or value the store cannot take
  Ambiguous,        // more than one stored item matches
  NoAnswer,         // the store took no call or gave no answer within the bound
};

// A failure of a credential store. text() is what users are shown.
struct StoreError {
  StoreErrorKind kind = StoreErrorKind::PlatformFailure;
  std::string detail;     // system text (PlatformFailure, NoStorageAccess) or reason (Invalid)
  std::string attribute;  // TooLong, Invalid
  std::size_t limit = 0;  // TooLong
  std::vector<std::string> matches;  // Ambiguous: one description per matching item

  static StoreError platform_failure(std::string system_text);
  static StoreError no_storage_access(std::string system_text);
  static StoreError no_entry();
  static StoreError bad_encoding();
  static StoreError too_long(std::string attribute, std::size_t limit);
  static StoreError invalid(std::string attribute, std::string reason);
  static StoreError ambiguous(std::vector<std::string> matches);
  static StoreError no_answer(std::chrono::milliseconds bound);

  std::string text() const;

  friend bool operator==(const StoreError&, const StoreError&) = default;
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

// Secrets kept by the operating system, addressed by a service name and an
// entry name. Implementations must allow calls from several threads.
// Backends: LibsecretStore (Secret Service over D-Bus), MemoryStore (tests,
// in testing/).
// A Windows credential-manager backend would implement the same interface.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  virtual StoreResult<std::string> get(std::string_view service, std::string_view entry) = 0;
  // Creates the entry or replaces its value.
  virtual StoreResult<void> set(std::string_view service, std::string_view entry,
                                std::string_view secret) = 0;
  virtual StoreResult<void> remove(std::string_view service, std::string_view entry) = 0;
};

// The checks every backend applies before touching its store: names become
// attributes of the store and must be NUL-free UTF-8; the secret must be UTF-8.
StoreResult<void> check_entry(std::string_view service, std::string_view entry);
StoreResult<void> check_secret(std::string_view secret);

}  // namespace quendrix::keyring
