#include "dxtrade/push/push_stream.h"

#include <algorithm>
#include <utility>

#include "dxtrade/push/event_outbox.h"
#include "dxtrade/push/ws_message_events.h"

namespace quendrix::dxtrade {
namespace {

using Clock = std::chrono::steady_clock;

// While events wait for room, reads return this soon, so that what waits
// follows the terminal's taking closely.
constexpr std::chrono::milliseconds kBackloggedRead{2};

// False once the receiving end is gone or the check ended the session.
bool send_frame(PushConnection& connection, std::string_view text, EventOutbox& outbox,
                const EventCheck& check, const PushTrace& trace) {
  PushFrame frame = connection.frames.parse(text, trace);
  for (WsMessage& message : frame.messages) {
    for (StateEvent& event : ws_message_to_events(std::move(message), trace)) {
      if (auto refusal = check ? check(event) : std::nullopt) {
        (void)outbox.send(StateEvent::SessionRefused{std::move(*refusal)});
        return false;
      }
      if (!outbox.send(std::move(event))) return false;
    }
  }
  return true;
}

// Whether the terminal still listens is asked at least this often, so a
// disconnect ends the reader even while the platform sends nothing that
// becomes an event (pings, event-less frames, a message trickling in).
class ListenerWatch {
 public:
  ListenerWatch(const EventSender& sender, EventOutbox& outbox, std::chrono::milliseconds silence)
      : sender_(sender),
        outbox_(outbox),
        silence_(silence),
        heard_(Clock::now()),
        looked_(heard_) {}

  void heard() { heard_ = Clock::now(); }

  // A Tick once `silence` passed without a message; false when the receiver
  // is gone.
  bool after_quiet_read() {
    if (Clock::now() - heard_ < silence_) return still_listening();
    heard();
    return outbox_.tick();
  }

  bool still_listening() {
    const auto now = Clock::now();
    if (now - looked_ < kListenerLook) return true;
    looked_ = now;
    return sender_.receiver_alive();
  }

 private:
  const EventSender& sender_;
  EventOutbox& outbox_;
  std::chrono::milliseconds silence_;
  Clock::time_point heard_;
  Clock::time_point looked_;
};

// False when the reader stops.
bool handle(PushConnection& connection, const ws::Message& message, EventOutbox& outbox,
            ListenerWatch& watch, const EventCheck& check, const PushTrace& trace) {
  const PushRead read = classify(message);
  if (read == PushRead::End || !outbox.offer()) return false;
  switch (read) {
    case PushRead::Frame:
      watch.heard();
      return send_frame(connection, message.data, outbox, check, trace) && watch.still_listening();
    case PushRead::Silence:
      return watch.after_quiet_read();
    case PushRead::Ignored:
      watch.heard();
      return watch.still_listening();
    case PushRead::End:
      break;
  }
  return false;
}

}  // namespace

void ws_reader_loop(PushConnection connection, EventSender sender,
                    std::chrono::milliseconds silence, StreamLiveness liveness,
                    const EventCheck& check, const PushTrace& trace, const WaitingLimits& waiting) {
  // Every read returns within a look, however the bytes come; the Tick
  // counts the silence over several reads.
  const auto slice = std::min<std::chrono::milliseconds>(silence, kListenerLook);
  set_read_timeout(connection, slice);
  connection.socket.set_max_read_wait(slice);
  connection.socket.set_keepalive({liveness.quiet_before_ping, liveness.ping_answer_wait});
  EventOutbox outbox(sender, waiting);
  ListenerWatch watch(sender, outbox, silence);
  bool reading = true;
  while (reading) {
    connection.socket.set_max_read_wait(outbox.backlogged() ? kBackloggedRead : slice);
    reading = handle(connection, connection.socket.read(), outbox, watch, check, trace);
  }
  connection.socket.close_without_code();
  // The link is over: what still waits may wait for room now.
  outbox.flush();
}

Result<StreamStart> start_stream(PushConnection connection, std::chrono::milliseconds read_timeout,
                                 StreamLiveness liveness, EventCheck check, WaitingLimits waiting) {
  return spawn_event_thread([connection = std::move(connection), read_timeout, liveness,
                             check = std::move(check),
                             waiting = std::move(waiting)](EventSender sender) mutable {
    ws_reader_loop(std::move(connection), std::move(sender), read_timeout, liveness, check,
                   PushTrace::standard(), waiting);
  });
}

}  // namespace quendrix::dxtrade
