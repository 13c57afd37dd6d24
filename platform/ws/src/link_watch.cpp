/*
 * Tracks keepalive timing: heard events and changed byte counts restart the quiet spell, and due()
 * turns the time since into nothing, one ping, or a dead link.
 */
#include "link_watch.h"

namespace quendrix::ws {

void LinkWatch::configure(std::chrono::milliseconds quiet, std::chrono::milliseconds answer_wait) {
  quiet_ = quiet;
  answer_wait_ = answer_wait;
}

void LinkWatch::heard(Clock::time_point now) {
  heard_at_ = now;
  pinged_at_.reset();
}

void LinkWatch::bytes_seen(std::optional<std::uint64_t> received, Clock::time_point now) {
  if (!received) return;
  // The first count only sets a baseline; only a later change counts as life.
  if (bytes_ && *bytes_ != *received) heard(now);
  bytes_ = received;
}

LinkWatch::Due LinkWatch::due(Clock::time_point now) {
  if (quiet_.count() <= 0) return Due::Nothing;
  if (pinged_at_) return now - *pinged_at_ >= answer_wait_ ? Due::Dead : Due::Nothing;
  if (now - heard_at_ < quiet_) return Due::Nothing;
  pinged_at_ = now;
  return Due::Ping;
}

}  // namespace quendrix::ws
