/*
 * Lets one positions read hold a three-state turn (Free, Reading, Draining) at a time, behind one
 * mutex and condition variable. take waits until the turn is Free, or Draining but silent for the
 * quiet span, and then marks it Reading. finish frees it; abandon turns Reading into Draining;
 * swallow takes the rows of a draining answer and frees the turn at its end; close makes every
 * wait fail.
 */
#include "tws/read_turn.h"

#include <algorithm>

namespace quendrix::tws::detail {

// A draining answer counts as over once quiet_ has passed since its last row: with the 1000 ms
// default and a row at t, the turn is free from t + 1000 ms.
bool ReadTurn::free_locked(Clock::time_point now) const {
  return state_ == State::Free || (state_ == State::Draining && now - last_drained_ >= quiet_);
}

bool ReadTurn::take(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return false;
    const auto now = Clock::now();
    if (free_locked(now)) break;
    if (now >= deadline) return false;
    // A draining answer may fall silent: look again once it has been quiet long enough.
    auto wake = deadline;
    // Wake at the earlier of the deadline and the end of the quiet span; a row swallowed meanwhile
    // moves last_drained_ later, so the loop checks again rather than trusting the wake.
    if (state_ == State::Draining) wake = std::min(wake, last_drained_ + quiet_);
    // A deadline of time_point::max means no bound, so the wait has no time limit.
    if (wake == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, wake);
    }
  }
  state_ = State::Reading;
  return true;
}

void ReadTurn::finish() {
  {
    std::lock_guard lock(mutex_);
    state_ = State::Free;
  }
  changed_.notify_all();
}

void ReadTurn::abandon() {
  {
    std::lock_guard lock(mutex_);
    // Only a read in progress can be abandoned; a Free or already Draining turn is left as it is.
    if (state_ != State::Reading) return;
    state_ = State::Draining;
    last_drained_ = Clock::now();
  }
  changed_.notify_all();
}

bool ReadTurn::swallow(const Incoming& message) {
  // Only position messages take part; anything else is not swallowed and goes on to the streams.
  const bool row = std::holds_alternative<PositionRow>(message);
  const bool end = std::holds_alternative<PositionEnd>(message);
  if (!row && !end) return false;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Draining) return false;
    if (row) {
      // Each row of the abandoned answer restarts its quiet span.
      last_drained_ = Clock::now();
      return true;
    }
    // positionEnd closes the abandoned answer, so the turn is free at once and waiters are woken.
    state_ = State::Free;
  }
  changed_.notify_all();
  return true;
}

void ReadTurn::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace quendrix::tws::detail
