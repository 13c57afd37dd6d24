/*
 * Keeps one deadline for the reader thread: last_heard_ plus quiet_spell_ while no time check is
 * pending, asked_at_ plus answer_wait_ once one is. ask starts the answer wait and heard clears
 * it.
 */
#include "tws/link_watch.h"

namespace quendrix::tws::detail {

LinkWatch::LinkWatch(Clock::duration quiet_spell, Clock::duration answer_wait,
                     Clock::time_point now)
    : quiet_spell_(quiet_spell), answer_wait_(answer_wait), last_heard_(now) {}

void LinkWatch::heard(Clock::time_point now) {
  last_heard_ = now;
  asked_at_.reset();
}

std::chrono::milliseconds LinkWatch::wait(Clock::time_point now) const {
  const auto left = deadline() - now;
  if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
  // Rounded up, so the read never wakes before the deadline and spins.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

bool LinkWatch::due(Clock::time_point now) const { return now >= deadline(); }

void LinkWatch::ask(Clock::time_point now) { asked_at_ = now; }

LinkWatch::Clock::time_point LinkWatch::deadline() const {
  return asked_at_ ? *asked_at_ + answer_wait_ : last_heard_ + quiet_spell_;
}

}  // namespace quendrix::tws::detail
