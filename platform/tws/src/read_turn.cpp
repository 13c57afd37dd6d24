/*
 * Lets one thread at a time hold the turn to read from TWS, and counts position rows and
 * current-time answers. take and release bracket a turn; release marks it unsettled, and
 * distrusted if the read did not finish. note, fed incoming messages, counts rows and answers and
 * records the row total at each answer in a ring of kAnswersKept slots, which settle,
 * rows_between, rows_since and quiet_after read. One mutex guards all state and one condition
 * variable wakes every waiter; close makes them all fail.
 */
#include "tws/read_turn.h"

#include "tws/message_ids.h"

namespace quendrix::tws::detail {
namespace {

// A deadline of time_point::max() waits without a bound, and is kept out of
// the clock arithmetic of wait_until.
template <class Predicate>
bool wait_until(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                ReadTurn::Clock::time_point deadline, Predicate done) {
  if (deadline == ReadTurn::Clock::time_point::max()) {
    changed.wait(lock, done);
    return true;
  }
  return changed.wait_until(lock, deadline, done);
}

}  // namespace

bool ReadTurn::take(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // Closed wins even when the turn is free, so a closed ReadTurn grants no turn.
  const bool free = wait_until(changed_, lock, deadline, [&] { return closed_ || !reading_; });
  if (!free || closed_) return false;
  reading_ = true;
  return true;
}

bool ReadTurn::must_settle() const {
  std::lock_guard lock(mutex_);
  return unsettled_;
}

std::uint64_t ReadTurn::marker_sent() {
  std::lock_guard lock(mutex_);
  return ++markers_sent_;
}

bool ReadTurn::settle(std::uint64_t marker, Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // Answers come in the order of the requests, so the marker-th answer (even
  // if TWS skipped an earlier one) follows everything sent before ours.
  const bool answered =
      wait_until(changed_, lock, deadline, [&] { return closed_ || answers_ >= marker; });
  // The predicate is also true on close, so closed_ is checked again to tell a real answer from a
  // shutdown.
  return answered && !closed_;
}

void ReadTurn::note(const Incoming& message) {
  // Messages that failed to decode still count when their id is a position or current-time id, so
  // the counts do not fall behind.
  const auto* unreadable = std::get_if<Undecodable>(&message);
  const auto is = [&](int message_id) {
    return unreadable && unreadable->message_id == message_id;
  };
  if (std::holds_alternative<PositionRow>(message) ||
      std::holds_alternative<PositionEnd>(message) || is(in::kPosition) || is(in::kPositionEnd)) {
    bool watched = false;
    {
      std::lock_guard lock(mutex_);
      ++rows_;
      // Only quiet_after waits on rows, so other waiters are not woken for each row.
      watched = watching_rows_;
    }
    if (watched) changed_.notify_all();
    return;
  }
  if (!std::holds_alternative<CurrentTime>(message) && !is(in::kCurrentTime)) return;
  {
    std::lock_guard lock(mutex_);
    ++answers_;
    // Answers n and n + kAnswersKept share a slot, so only the latest kAnswersKept answers can be
    // measured from.
    rows_at_answer_[answers_ % kAnswersKept] = rows_;
  }
  changed_.notify_all();
}

std::uint64_t ReadTurn::rows_between(std::uint64_t from, std::uint64_t to) const {
  std::lock_guard lock(mutex_);
  return rows_at_answer_[to % kAnswersKept] - rows_at_answer_[from % kAnswersKept];
}

std::uint64_t ReadTurn::rows_since(std::uint64_t from) const {
  std::lock_guard lock(mutex_);
  return rows_ - rows_at_answer_[from % kAnswersKept];
}

bool ReadTurn::quiet_after(std::uint64_t from, Clock::duration quiet, Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The window is capped at the deadline: with quiet 2 s and 5 s left it waits 2 s; with 1 s left
  // it waits to the deadline.
  const auto until = deadline - Clock::now() > quiet ? Clock::now() + quiet : deadline;
  watching_rows_ = true;
  const std::uint64_t base = rows_at_answer_[from % kAnswersKept];
  const bool stirred = changed_.wait_until(lock, until, [&] { return closed_ || rows_ > base; });
  watching_rows_ = false;
  // True only if no row came, the turn was not closed, and the full quiet window ended before the
  // deadline.
  return !stirred && until != deadline;
}

bool ReadTurn::distrusted() const {
  std::lock_guard lock(mutex_);
  return distrusted_;
}

void ReadTurn::distrust() {
  std::lock_guard lock(mutex_);
  distrusted_ = true;
}

void ReadTurn::release(bool finished) {
  {
    std::lock_guard lock(mutex_);
    reading_ = false;
    unsettled_ = true;
    distrusted_ = distrusted_ || !finished;
  }
  changed_.notify_all();
}

void ReadTurn::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace quendrix::tws::detail
