#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "broker/broker_connection.h"
#include "broker/event_channel.h"
#include "dxtrade/connect_dxtrade.h"
#include "dxtrade/push/push_connection.h"
#include "dxtrade/push/push_trace.h"
#include "dxtrade/push/waiting_events.h"

namespace quendrix::dxtrade {

// How often the reader asks whether the terminal still listens, whatever
// the platform sends.
inline constexpr std::chrono::milliseconds kListenerLook{250};

// Looks at each event before it is sent; an error in its place ends the
// session: the terminal gets a SessionRefused with it, and the reader stops.
using EventCheck = std::function<std::optional<CoreError>(const StateEvent&)>;

// Creates the event channel and starts the reader thread on the connection,
// which Ticks after `read_timeout` of silence and pings a quiet platform as
// `liveness` says. Fails (Io) only when no thread can be started.
// What waits for a full channel is bounded by `waiting`.
Result<StreamStart> start_stream(PushConnection connection,
                                 std::chrono::milliseconds read_timeout = kStreamReadTimeout,
                                 StreamLiveness liveness = {}, EventCheck check = {},
                                 WaitingLimits waiting = {});

// The reader thread's body: every text frame's messages become events, sent
// one by one; `silence` without a message sends a Tick. It never waits for
// the terminal: while the channel is full the events wait in an EventOutbox
// and the socket is read on. Ends on a close message, a read error, a failed
// send or a receiver found gone (looked at every kListenerLook), a refusal
// of `check` (sent in place of its event), a link found dead (no answer to
// the ping sent after a quiet spell), and then closes the connection with a
// close frame without status code (a dead link's socket is only closed)
// before it hands over what still waits.
void ws_reader_loop(PushConnection connection, EventSender sender,
                    std::chrono::milliseconds silence, StreamLiveness liveness,
                    const EventCheck& check = {}, const PushTrace& trace = PushTrace::standard(),
                    const WaitingLimits& waiting = {});

}  // namespace quendrix::dxtrade
