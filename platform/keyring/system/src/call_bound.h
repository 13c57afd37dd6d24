#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quendrix::keyring {

// Bounds one store call in time: libsecret's synchronous calls take a
// GCancellable, which a watch thread cancels once the deadline passes, so a
// D-Bus message that gets no answer ends then instead of after 25 s.
class CallBound {
 public:
  explicit CallBound(std::chrono::milliseconds bound);
  ~CallBound();
  CallBound(const CallBound&) = delete;
  CallBound& operator=(const CallBound&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  std::chrono::milliseconds span() const { return span_; }
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }
  // True once the deadline passed with the call still running.
  bool expired() const { return expired_.load(); }

 private:
  void watch();

  std::chrono::milliseconds span_;
  std::chrono::steady_clock::time_point deadline_;
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::thread watch_;
};

}  // namespace quendrix::keyring
