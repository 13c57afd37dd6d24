#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tws/incoming.h"

namespace quendrix::tws::detail {

// Lets one positions read run at a time. positionEnd names no request, so
// two reads at once cannot tell their answers apart; and a read given up
// before its end keeps the turn until the rest of its answer has gone by,
// so none of it reaches the read after it.
class ReadTurn {
 public:
  using Clock = std::chrono::steady_clock;

  // How long an abandoned answer may stay silent before it counts as over:
  // TWS need not end an answer it was told to cancel.
  explicit ReadTurn(std::chrono::milliseconds quiet = std::chrono::milliseconds(1000))
      : quiet_(quiet) {}

  // Waits for the turn until `deadline`; false when it did not come or the
  // session ended.
  bool take(Clock::time_point deadline);
  // The read got its whole answer: the turn is free at once.
  void finish();
  // The read ended before its answer did: the turn stays taken until the
  // rest of the answer has passed.
  void abandon();
  // True for a position message of an abandoned answer: nobody gets it.
  bool swallow(const Incoming& message);
  // The session is over: every wait ends.
  void close();

 private:
  enum class State { Free, Reading, Draining };
  bool free_locked(Clock::time_point now) const;

  const std::chrono::milliseconds quiet_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Free;
  Clock::time_point last_drained_{};
  bool closed_ = false;
};

}  // namespace quendrix::tws::detail
