#pragma once

#include <chrono>
#include <optional>

namespace quendrix {

// Longest time without a new frame while input floods in.
inline constexpr std::chrono::milliseconds kFloodFrameInterval{50};
// Shortest time between frames that broker events alone bring about: what
// arrives sooner after a frame is drawn with what follows it, at this mark.
inline constexpr std::chrono::milliseconds kEventFrameInterval{8};

// Decides whether a pass draws. It always does, except while more input is
// already waiting and the last frame is younger than kFloodFrameInterval: a
// flood of keys (a paste into a terminal without bracketed paste) is then
// handled at input speed, and the frame after the last key is still drawn.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  bool should_draw(bool input_waiting, Clock::time_point now) const {
    if (!input_waiting || !last_frame_) return true;
    return now - *last_frame_ >= kFloodFrameInterval || now < *last_frame_;
  }
  void drawn(Clock::time_point now) { last_frame_ = now; }
  // How long events that came at `now` wait for their frame; zero when due.
  Clock::duration event_delay(Clock::time_point now) const {
    if (!last_frame_ || now < *last_frame_) return Clock::duration::zero();
    const auto due = *last_frame_ + kEventFrameInterval;
    return now < due ? due - now : Clock::duration::zero();
  }

 private:
  std::optional<Clock::time_point> last_frame_;
};

}  // namespace quendrix
