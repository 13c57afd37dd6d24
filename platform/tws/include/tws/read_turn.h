#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tws/incoming.h"

namespace quendrix::tws::detail {

// Lets one positions read run at a time and keeps each read to its own
// answer. positionEnd names no request, and after it (or after a read gives
// up) TWS goes on sending rows until it has read the cancel. So a read that
// follows another first asks for TWS's time: TWS answers requests in order,
// so every row sent before that answer belongs to the earlier read.
class ReadTurn {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits for the turn until `deadline`; false when it did not come or the
  // session ended.
  bool take(Clock::time_point deadline);
  // True when an earlier read on this session may still be sending rows.
  bool must_settle() const;
  // Call just before sending reqCurrentTime: the number of answers to wait for.
  std::uint64_t marker_sent();
  // Waits until `marker` answers have come; false at the deadline or at the
  // end of the session.
  bool settle(std::uint64_t marker, Clock::time_point deadline);
  // Counts currentTime answers, readable or not.
  void note(const Incoming& message);
  // The read is over and its cancel sent (or it never started): the turn is
  // free, and the next read settles first.
  void release();
  // The session is over: every wait ends.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool reading_ = false;
  bool unsettled_ = false;
  std::uint64_t markers_sent_ = 0;
  std::uint64_t answers_ = 0;
  bool closed_ = false;
};

}  // namespace quendrix::tws::detail
