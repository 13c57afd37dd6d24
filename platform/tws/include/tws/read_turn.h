#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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
  // Call once a reqCurrentTime is written, under the write lock: the number
  // of answers to wait for. Every time check of the session counts, since
  // every one is answered.
  std::uint64_t marker_sent();
  // Waits until `marker` answers have come; false at the deadline or at the
  // end of the session.
  bool settle(std::uint64_t marker, Clock::time_point deadline);
  // Counts currentTime answers and position messages, readable or not.
  void note(const Incoming& message);
  // Position messages that came between answer `from` and answer `to`
  // (both already come, at most kAnswersKept apart).
  std::uint64_t rows_between(std::uint64_t from, std::uint64_t to) const;
  // Position messages that came after answer `from`.
  std::uint64_t rows_since(std::uint64_t from) const;
  // Waits until `quiet` has passed with no position message since answer
  // `from`; false when one came, at the deadline or at the session's end.
  bool quiet_after(std::uint64_t from, Clock::duration quiet, Clock::time_point deadline);
  // True once a read ended without positionEnd or TWS sent rows unasked:
  // such a TWS may go on sending after it confirmed the cancel.
  bool distrusted() const;
  void distrust();
  // The read is over and its cancel sent (or it never started): the turn is
  // free, and the next read settles first. `finished`: it ended with
  // positionEnd (or never started).
  void release(bool finished = true);
  // The session is over: every wait ends.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool reading_ = false;
  bool unsettled_ = false;
  std::uint64_t markers_sent_ = 0;
  std::uint64_t answers_ = 0;
  std::uint64_t rows_ = 0;
  // rows_ when each of the latest answers came, by answer number.
  static constexpr std::size_t kAnswersKept = 8;
  std::array<std::uint64_t, kAnswersKept> rows_at_answer_{};
  bool closed_ = false;
  bool distrusted_ = false;
  bool watching_rows_ = false;
};

}  // namespace quendrix::tws::detail
