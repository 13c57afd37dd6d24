#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dxtrade/push/push_frame.h"
#include "dxtrade/push/push_trace.h"
#include "dxtrade/push/utf16_units.h"

namespace quendrix::dxtrade {

// The longest message, in UTF-16 code units, that a length prefix may
// announce; a longer announcement is read as a plain digits part.
inline constexpr std::size_t kMaxTrackedMessageUnits = std::size_t{16} << 20;

// Parses one push frame on its own: '|'-separated parts, where an all-digit
// part is skipped, the first 36-character id part is the tracking id, and
// every other part is read as one envelope and dispatched. When an all-digit
// part is a length prefix that fits (the server counts UTF-16 code units)
// the message it announces is taken whole, even when it holds a '|' or is
// not followed by one. Never fails; parts that do not read are dropped.
PushFrame parse_ws_frame(std::string_view frame, const PushTrace& trace = PushTrace::standard());

// A message whose length prefix runs past the end of its frame, held until
// the following frames complete it.
struct PendingMessage {
  bool empty() const { return text.empty(); }
  // `held` starts with the prefix, whose '|' is at `prefix_bar`.
  void hold(std::string_view held, std::size_t prefix_bar, std::size_t units);
  void clear();

  std::string text;
  std::size_t bar = 0;
  Utf16Tally tally;
};

// The frames of one connection, in order. As parse_ws_frame, but a message
// whose length prefix runs past the end of its frame is held and completed by
// the following frames, as long as the held text gives nothing on its own and
// the joined message reads as an envelope; otherwise the held text is dropped
// and the new frame is parsed by itself. Each byte is scanned a bounded
// number of times, however many frames a message spans.
class PushFrameReader {
 public:
  PushFrame parse(std::string_view frame, const PushTrace& trace = PushTrace::standard());

  bool holds_partial_message() const { return !pending_.empty(); }

 private:
  bool resume(std::string_view frame, PushFrameBuilder& out, const PushTrace& trace);

  PendingMessage pending_;
};

}  // namespace quendrix::dxtrade
