#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quendrix::ws {

// Tells a quiet link from a dead one: a ping is due once nothing came for the
// quiet spell, and the link is dead once nothing at all came for the answer
// wait after that ping. Anything heard (a byte, a message, a pong) starts the
// quiet spell over. A zero quiet spell never pings.
class LinkWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Due { Nothing, Ping, Dead };

  void configure(std::chrono::milliseconds quiet, std::chrono::milliseconds answer_wait);
  void heard(Clock::time_point now);
  // The socket's received-byte count as read now: a change is life.
  void bytes_seen(std::optional<std::uint64_t> received, Clock::time_point now);
  // What is due at `now`; Ping once per quiet spell.
  Due due(Clock::time_point now);

 private:
  std::chrono::milliseconds quiet_{0};
  std::chrono::milliseconds answer_wait_{0};
  Clock::time_point heard_at_ = Clock::now();
  std::optional<std::uint64_t> bytes_;
  std::optional<Clock::time_point> pinged_at_;
};

}  // namespace quendrix::ws
