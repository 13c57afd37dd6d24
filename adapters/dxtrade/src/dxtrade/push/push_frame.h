#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/push/push_trace.h"
#include "dxtrade/push/ws_message.h"

namespace quendrix::dxtrade {

// What one push frame carried.
struct PushFrame {
  std::optional<std::string> tracking_id;  // 36 characters of 0-9, A-F, a-f and '-'
  std::vector<WsMessage> messages;

  friend bool operator==(const PushFrame&, const PushFrame&) = default;
};

// 36 characters of 0-9, A-F, a-f and '-' (all-digit texts are length prefixes
// and never reach this test).
bool is_tracking_id(std::string_view part);
bool is_all_digits(std::string_view part);

// Collects one frame's result part by part: empty and all-digit parts are
// skipped, the first tracking-id part is kept, every other part is read as an
// envelope and dispatched, or dropped with its trace.
class PushFrameBuilder {
 public:
  explicit PushFrameBuilder(const PushTrace& trace) : trace_(trace) {}

  void add_part(std::string_view part);
  // A part already read as an envelope.
  void add_envelope(WsEnvelope envelope);

  PushFrame take() { return std::move(frame_); }

 private:
  const PushTrace& trace_;
  PushFrame frame_;
};

}  // namespace quendrix::dxtrade
