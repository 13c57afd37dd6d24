#pragma once

#include <chrono>
#include <optional>

namespace quendrix::tws::detail {

// Tells the session's reader how long to wait for TWS's next bytes. A link
// that has been quiet for a spell is asked for TWS's time; when nothing at
// all comes within the answer wait after that, the link is dead: a TWS that
// stopped writing while its socket stays up looks exactly like this.
class LinkWatch {
 public:
  using Clock = std::chrono::steady_clock;

  LinkWatch(Clock::duration quiet_spell, Clock::duration answer_wait, Clock::time_point now);

  // Bytes came: the link lives, whatever they were.
  void heard(Clock::time_point now);
  // The longest the next read may wait (never negative).
  std::chrono::milliseconds wait(Clock::time_point now) const;
  // True once the current wait is over.
  bool due(Clock::time_point now) const;
  // True while a question waits for its answer.
  bool asked() const { return asked_at_.has_value(); }
  // The question went out (or could not be written: the wait runs all the same).
  void ask(Clock::time_point now);
  // How long nothing has come.
  Clock::duration silence(Clock::time_point now) const { return now - last_heard_; }

 private:
  Clock::time_point deadline() const;

  Clock::duration quiet_spell_;
  Clock::duration answer_wait_;
  Clock::time_point last_heard_;
  std::optional<Clock::time_point> asked_at_;
};

}  // namespace quendrix::tws::detail
