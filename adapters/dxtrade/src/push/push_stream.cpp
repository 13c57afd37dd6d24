/*
 * Runs the push channel's reader. start_stream sets the socket's read time-out and hands the
 * connection to an event thread. The thread's loop reads messages until handle returns false, then
 * closes the socket. Text frames pass through the connection's frame reader, which may hold a
 * half-read message across frames, and each resulting state event is sent on.
 */
#include "push/push_stream.h"

#include <utility>

#include "push/ws_message_events.h"

namespace quendrix::dxtrade {
namespace {

// False once the receiving end is gone.
bool send_frame(PushConnection& connection, std::string_view text, const EventSender& sender,
                const PushTrace& trace) {
  PushFrame frame = connection.frames.parse(text, trace);
  for (WsMessage& message : frame.messages) {
    for (StateEvent& event : ws_message_to_events(std::move(message), trace)) {
      if (!sender.send(std::move(event))) return false;
    }
  }
  return true;
}

// False when the reader stops.
bool handle(PushConnection& connection, const ws::Message& message, const EventSender& sender,
            const PushTrace& trace) {
  switch (message.kind) {
    case ws::MessageKind::Text:
      return send_frame(connection, message.data, sender, trace);
    case ws::MessageKind::TimedOut:
      // Each timed-out read sends one Tick, so the receiver still hears from a quiet channel at
      // least once per read time-out; a failed send stops the loop.
      return sender.send(StateEvent::Tick{}).has_value();
    case ws::MessageKind::Binary:
    case ws::MessageKind::Ping:
    case ws::MessageKind::Pong:
      return true;
    case ws::MessageKind::Close:
    case ws::MessageKind::Error:
      return false;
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
