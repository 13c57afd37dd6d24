/*
 * Implements the in-memory credential store. Each of get, set and remove takes the one mutex,
 * records the call and looks for an injected failure through begin(), then checks the entry (and,
 * for set, the secret) before it touches the map keyed by the (service, entry) pair. An injected
 * failure therefore wins over the checks, so a test sees its own error even for an entry the
 * checks would refuse. put_raw and peek share the map and the mutex but neither record a call nor
 * check anything.
 */
#include "memory_store.h"

#include "text/utf8.h"

namespace quendrix::keyring {

// Called only with mutex_ already held by the caller. The call is recorded even when a failure is
// returned, and failures are tried in the order they were added, so the first that matches wins.
std::optional<StoreError> MemoryStore::begin(Operation operation, std::string_view service,
                                             std::string_view entry) {
  calls_.push_back({operation, std::string(service), std::string(entry)});
  for (const auto& failure : failures_) {
    // A failure with no entry name matches every entry; the service is never compared.
    if (failure.operation == operation && (!failure.entry || *failure.entry == entry)) {
      return failure.error;
    }
  }
  return std::nullopt;
}

StoreResult<std::string> MemoryStore::get(std::string_view service, std::string_view entry) {
  std::lock_guard lock(mutex_);
  if (auto failure = begin(Operation::Get, service, entry)) return std::unexpected(*failure);
  if (auto ok = check_entry(service, entry); !ok) return std::unexpected(ok.error());
  auto it = values_.find({std::string(service), std::string(entry)});
  if (it == values_.end()) return std::unexpected(StoreError::no_entry());
  // Bytes left by put_raw went in unchecked, so get checks them here, while peek hands them back
  // as they are.
  if (!text::is_valid_utf8(it->second)) return std::unexpected(StoreError::bad_encoding());
  return it->second;
}

StoreResult<void> MemoryStore::set(std::string_view service, std::string_view entry,
                                   std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (auto failure = begin(Operation::Set, service, entry)) return std::unexpected(*failure);
  if (auto ok = check_entry(service, entry); !ok) return ok;
  if (auto ok = check_secret(secret); !ok) return ok;
  values_[{std::string(service), std::string(entry)}] = std::string(secret);
  return {};
}

StoreResult<void> MemoryStore::remove(std::string_view service, std::string_view entry) {
  std::lock_guard lock(mutex_);
  if (auto failure = begin(Operation::Remove, service, entry)) return std::unexpected(*failure);
  if (auto ok = check_entry(service, entry); !ok) return ok;
  // erase returns how many it removed: zero means the pair was absent, so a second remove of the
  // same entry fails with no_entry.
  if (values_.erase({std::string(service), std::string(entry)}) == 0) {
    return std::unexpected(StoreError::no_entry());
  }
  return {};
}

void MemoryStore::fail(Operation operation, StoreError error, std::optional<std::string> entry) {
  std::lock_guard lock(mutex_);
  failures_.push_back({operation, std::move(entry), std::move(error)});
}

void MemoryStore::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

void MemoryStore::put_raw(std::string_view service, std::string_view entry, std::string bytes) {
  std::lock_guard lock(mutex_);
  values_[{std::string(service), std::string(entry)}] = std::move(bytes);
}

std::optional<std::string> MemoryStore::peek(std::string_view service,
                                             std::string_view entry) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find({std::string(service), std::string(entry)});
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<MemoryStore::Call> MemoryStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace quendrix::keyring
