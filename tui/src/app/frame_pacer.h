#pragma once

#include <chrono>
#include <optional>

namespace quendrix {

// Longest time without a new frame while input floods in.
inline constexpr std::chrono::milliseconds kFloodFrameInterval{50};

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

 private:
  std::optional<Clock::time_point> last_frame_;
};

}  // namespace quendrix
