#include "fake_dxtrade/push_floods.h"

#include <limits>

#include "fake_dxtrade/frame_bytes.h"

namespace quendrix::testing {
namespace {

constexpr std::size_t kUntilTimeIsUp = std::numeric_limits<std::size_t>::max();
constexpr std::chrono::hours kUntilTheClientGoes{24};

}  // namespace

PushStep ping_flood(std::chrono::milliseconds lasting) {
  return PushStep::flood({}, server_frame_header(kPingOpcode, 0), kUntilTimeIsUp, lasting);
}

PushStep one_byte_fragments(std::size_t bytes) {
  if (bytes == 0) return PushStep::raw({});
  return PushStep::flood(server_frame_header(kTextOpcode, 1, false) + "x",
                         server_frame_header(kContinuationOpcode, 1, false) + "x", bytes - 1,
                         kUntilTheClientGoes);
}

PushStep message_flood(const std::string& message, std::chrono::milliseconds lasting) {
  return PushStep::flood({}, server_frame_header(kTextOpcode, message.size()) + message,
                         kUntilTimeIsUp, lasting);
}

}  // namespace quendrix::testing
