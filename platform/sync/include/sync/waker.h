#pragma once

#include <atomic>

namespace quendrix::sync {

// A descriptor that turns readable when something is handed to a waiting
// thread, so that thread can wait on it beside other descriptors (a console's
// input). However many signals come before the waiter clears it, the
// descriptor is written once: a storm of messages costs one system call per
// wake-up, not one per message.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  // False when the system gave no descriptor; signals then do nothing.
  bool usable() const { return fd_ >= 0; }
  // Readable from the first signal until clear(); -1 when unusable.
  int fd() const { return fd_; }
  // Any thread. Cheap once signalled.
  void signal();
  // The waiting thread, before it looks for what the signals announced:
  // signals that come after it wake the next wait.
  void clear();
  bool signalled() const { return signalled_.load(); }

 private:
  int fd_ = -1;
  std::atomic<bool> signalled_{false};
};

}  // namespace quendrix::sync
