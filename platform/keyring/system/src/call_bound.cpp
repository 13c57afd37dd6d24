/*
 * Bounds one store call in time. The constructor starts a watch thread that waits on finished_
 * until the deadline. If the destructor has not set done_ by then, the thread marks the call
 * expired and cancels the GCancellable. The destructor signals, joins and only then unrefs the
 * cancellable, so the thread never uses it after release.
 */
#include "call_bound.h"

#include <exception>

namespace quendrix::keyring {

CallBound::CallBound(std::chrono::milliseconds bound)
    : span_(bound),
      deadline_(std::chrono::steady_clock::now() + bound),
      cancellable_(g_cancellable_new()) {
  try {
    // If starting the thread throws, watch_ stays unjoinable and the destructor skips the join.
    watch_ = std::thread([this] { watch(); });
  } catch (const std::exception&) {
    // Without a watch the call is bounded by D-Bus alone.
  }
}

CallBound::~CallBound() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_one();
  if (watch_.joinable()) watch_.join();
  g_object_unref(cancellable_);
}

void CallBound::watch() {
  std::unique_lock lock(mutex_);
  // The predicate also sees a done_ that was set before waiting began, so a fast call ends the
  // watch at once.
  if (finished_.wait_until(lock, deadline_, [this] { return done_; })) return;
  expired_.store(true);
  g_cancellable_cancel(cancellable_);
}

}  // namespace quendrix::keyring
