#pragma once

#include <chrono>

#include "broker/broker_connection.h"
#include "broker/event_channel.h"
#include "dxtrade/connect_dxtrade.h"
#include "dxtrade/push/push_connection.h"
#include "dxtrade/push/push_trace.h"

namespace quendrix::dxtrade {

// Sets the connection's read time-out, creates the event channel and starts
// the reader thread on the connection. Fails (Io) only when no thread can be
// started.
Result<StreamStart> start_stream(PushConnection connection,
                                 std::chrono::milliseconds read_timeout = kStreamReadTimeout);

// The reader thread's body: every text frame's messages become events, sent
// one by one; a silent read time-out sends a Tick. Ends on a close message, a
// read error or a failed send, and then closes the connection with a close
// frame without status code.
void ws_reader_loop(PushConnection connection, EventSender sender,
                    const PushTrace& trace = PushTrace::standard());

}  // namespace quendrix::dxtrade
