#pragma once

#include <chrono>

namespace quendrix::sync {

// `now` + `timeout`, held at the clock's last instant instead of overflowing
// (a timeout of trillions of milliseconds is a valid setting: wait forever).
// A negative timeout counts as none.
template <class Clock, class Rep, class Period>
typename Clock::time_point deadline_after(typename Clock::time_point now,
                                          std::chrono::duration<Rep, Period> timeout) {
  using Duration = typename Clock::duration;
  if (timeout <= timeout.zero()) return now;
  const auto room = Clock::time_point::max() - now;
  // Compared in the timeout's own unit, which cannot overflow.
  if (timeout >= std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(room)) {
    return Clock::time_point::max();
  }
  return now + std::chrono::duration_cast<Duration>(timeout);
}

}  // namespace quendrix::sync
