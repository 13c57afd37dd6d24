/*
 * Builds push steps that stress a client's WebSocket reader: a timed series of price frames, and
 * raw byte floods made of hand-written frame headers. Each flood is bounded by a unit count or by
 * a time, and the two constants below switch off whichever bound it does not use.
 */
#include "fake_dxtrade/push_floods.h"

#include <limits>
#include <utility>

#include "fake_dxtrade/frame_bytes.h"
#include "fake_dxtrade/state_floods.h"

namespace quendrix::testing {
namespace {

// As a unit count, leaves the time limit to end the flood.
constexpr std::size_t kUntilTimeIsUp = std::numeric_limits<std::size_t>::max();
// As a duration, long enough that the unit count or the client leaving ends the flood first.
constexpr std::chrono::hours kUntilTheClientGoes{24};

std::string storm_frame(const std::string& account, const std::vector<std::string>& symbols,
                        std::size_t index) {
  const std::string n = std::to_string(index);
  // Even indexes give a QUOTE and odd ones a TRADE: index 4 prices each symbol at bid 4 and ask 5,
  // index 5 at last 5.
  const bool quote = index % 2 == 0;
  std::string body;
  for (const std::string& symbol : symbols) {
    if (!body.empty()) body += ',';
    body += R"({"symbol":")" + symbol + '"';
    body += quote ? R"(,"bid":)" + n + R"(,"ask":)" + std::to_string(index + 1) : R"(,"last":)" + n;
    body += '}';
  }
  // The price message and the equity marker of the same index are joined by '|'.
  return std::string(R"({"type":")") + (quote ? "QUOTE" : "TRADE") + R"(","body":[)" + body +
         "]}|" + equity_marker_envelope(account, n);
}

}  // namespace

std::vector<PushStep> quote_storm(const std::string& account,
                                  const std::vector<std::string>& symbols, std::size_t frames,
                                  std::chrono::milliseconds every) {
  std::vector<PushStep> steps;
  steps.reserve(frames);
  for (std::size_t i = 0; i < frames; ++i)
    steps.push_back(std::move(PushStep::text(storm_frame(account, symbols, i)).after(every)));
  return steps;
}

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
