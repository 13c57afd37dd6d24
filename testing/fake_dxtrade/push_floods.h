#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "fake_dxtrade/push_step.h"

namespace quendrix::testing {

// Empty pings one after another for `lasting`.
PushStep ping_flood(std::chrono::milliseconds lasting);

// One text message of `bytes` bytes, each byte a fragment of its own, never
// finished.
PushStep one_byte_fragments(std::size_t bytes);

// `message` as one whole text frame after another for `lasting`.
PushStep message_flood(const std::string& message, std::chrono::milliseconds lasting);

// A quote storm of `frames` text frames, `every` apart, each pricing every
// one of `symbols` and giving `account` new metrics: in frame i a QUOTE with
// bid i and ask i + 1 when i is even, a TRADE with last i when it is odd,
// then ACCOUNT_METRICS with equity i. Written through the WebSocket, so that
// pings may go between its frames.
std::vector<PushStep> quote_storm(const std::string& account,
                                  const std::vector<std::string>& symbols, std::size_t frames,
                                  std::chrono::milliseconds every);

}  // namespace quendrix::testing
