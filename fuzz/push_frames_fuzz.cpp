// Push frames from the platform, one after another on one connection, through
// the frame parser, the dispatcher, the state events and the store. Frames are
// separated by NUL bytes in the input; a frame that is not UTF-8 is skipped, as
// the WebSocket client never hands one on. Any frame gives a result; the
// one-frame parser and the connection's reader agree on frames that follow
// nothing held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dxtrade/push/ws_frame_parser.h"
#include "dxtrade/push/ws_message_events.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace {

using namespace quendrix;
using namespace quendrix::dxtrade;

void apply_frame(PushFrame frame, AppState& state, const PushTrace& trace) {
  for (WsMessage& message : frame.messages) {
    for (StateEvent& event : ws_message_to_events(std::move(message), trace)) {
      state.apply(std::move(event));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  const PushTrace trace = PushTrace::capture(lines);
  PushFrameReader reader;
  AppState state = AppState::create();
  std::size_t pos = 0;
  while (pos <= input.size()) {
    const std::size_t end = std::min(input.find('\0', pos), input.size());
    const std::string_view frame = input.substr(pos, end - pos);
    pos = end + 1;
    if (!text::is_valid_utf8(frame)) continue;
    const bool fresh = !reader.holds_partial_message();
    PushFrame read = reader.parse(frame, trace);
    if (fresh && !reader.holds_partial_message() &&
        read != parse_ws_frame(frame, PushTrace::silent())) {
      std::abort();
    }
    apply_frame(std::move(read), state, trace);
    lines.clear();
  }
  return 0;
}
