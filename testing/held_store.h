#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "memory_store.h"

namespace quendrix::keyring {

// A credential store whose calls wait until released (or a long while), as
// one that does not answer; then they act on the memory store inside.
class HeldStore final : public CredentialStore {
 public:
  StoreResult<std::string> get(std::string_view service, std::string_view entry) override {
    hold();
    return answered(inner.get(service, entry));
  }
  StoreResult<void> set(std::string_view service, std::string_view entry,
                        std::string_view secret) override {
    hold();
    return answered(inner.set(service, entry, secret));
  }
  StoreResult<void> remove(std::string_view service, std::string_view entry) override {
    hold();
    return answered(inner.remove(service, entry));
  }

  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }
  // Calls that have returned.
  int answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }

  MemoryStore inner;

 private:
  void hold() {
    std::unique_lock lock(mutex_);
    released_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }
  template <class T>
  T answered(T result) {
    std::lock_guard lock(mutex_);
    ++answers_;
    return result;
  }

  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  int answers_ = 0;
};

}  // namespace quendrix::keyring
