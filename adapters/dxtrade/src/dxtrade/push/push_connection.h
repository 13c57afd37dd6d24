#pragma once

#include <chrono>

#include "dxtrade/push/ws_frame_parser.h"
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

// What a read means to the push channel's readers.
enum class PushRead {
  Frame,    // a text frame to parse
  Silence,  // the read time-out passed without data
  Ignored,  // binary, ping and pong messages
  End,      // a close message or any read error: the channel is over
};

inline PushRead classify(const ws::Message& message) {
  switch (message.kind) {
    case ws::MessageKind::Text:
      return PushRead::Frame;
    case ws::MessageKind::TimedOut:
      return PushRead::Silence;
    case ws::MessageKind::Binary:
    case ws::MessageKind::Ping:
    case ws::MessageKind::Pong:
      return PushRead::Ignored;
    case ws::MessageKind::Close:
    case ws::MessageKind::Error:
      break;
  }
  return PushRead::End;
}

}  // namespace quendrix::dxtrade
