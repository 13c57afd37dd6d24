/*
 * Turns the push WebSocket into state events on a thread of its own. start_stream sets the read
 * time-out and spawns the thread, whose loop reads one message at a time, classifies it and
 * forwards what it carries through the sender. The loop runs until the connection ends or the
 * receiving end is gone, and the socket is closed after it either way.
 */
#include "dxtrade/push/push_stream.h"

#include <utility>

#include "dxtrade/push/ws_message_events.h"

namespace quendrix::dxtrade {
namespace {

// False once the receiving end is gone.
bool send_frame(PushConnection& connection, std::string_view text, const EventSender& sender,
                const PushTrace& trace) {
  PushFrame frame = connection.frames.parse(text, trace);
  for (WsMessage& message : frame.messages) {
    for (StateEvent& event : ws_message_to_events(std::move(message), trace)) {
      // One failed send stops the rest of the frame too: its remaining messages are dropped, since
      // nothing would receive them.
      if (!sender.send(std::move(event))) return false;
    }
  }
  return true;
}

// False when the reader stops.
bool handle(PushConnection& connection, const ws::Message& message, const EventSender& sender,
            const PushTrace& trace) {
  switch (classify(message)) {
    case PushRead::Frame:
      return send_frame(connection, message.data, sender, trace);
    case PushRead::Silence:
      // A silent read time-out still yields a Tick, so the receiver can act on silence; a failed
      // send of it ends the loop like any other.
      return sender.send(StateEvent::Tick{}).has_value();
    case PushRead::Ignored:
      return true;
    case PushRead::End:
      break;
  }
  return false;
}

}  // namespace

void ws_reader_loop(PushConnection connection, EventSender sender, const PushTrace& trace) {
  while (handle(connection, connection.socket.read(), sender, trace)) {
  }
  connection.socket.close_without_code();
}

Result<StreamStart> start_stream(PushConnection connection,
                                 std::chrono::milliseconds read_timeout) {
  set_read_timeout(connection, read_timeout);
  return spawn_event_thread([connection = std::move(connection)](EventSender sender) mutable {
    ws_reader_loop(std::move(connection), std::move(sender));
  });
}

}  // namespace quendrix::dxtrade
