#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "fake_dxtrade/push_step.h"

namespace quendrix::testing {

// Empty pings one after another for `lasting`.
PushStep ping_flood(std::chrono::milliseconds lasting);

// One text message of `bytes` bytes, each byte a fragment of its own, never
// finished.
PushStep one_byte_fragments(std::size_t bytes);

// `message` as one whole text frame after another for `lasting`.
PushStep message_flood(const std::string& message, std::chrono::milliseconds lasting);

}  // namespace quendrix::testing
