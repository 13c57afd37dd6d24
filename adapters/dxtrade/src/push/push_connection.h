#pragma once

#include <chrono>

#include "push/ws_frame_parser.h"
#include "ws/ws_connection.h"

namespace quendrix::dxtrade {

// The open push channel, handed from the connect's snapshot to the reader
// thread together with any message still held half-read across frames.
struct PushConnection {
  ws::Connection socket;
  PushFrameReader frames;
};

// The socket's read time-out; reads wait at most this long without data.
inline void set_read_timeout(PushConnection& connection, std::chrono::milliseconds timeout) {
  connection.socket.set_read_timeout(timeout);
}

}  // namespace quendrix::dxtrade
