#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quendrix::testing {

// One step the fake plays on an open push connection.
struct PushStep {
  enum class Kind {
    Text,
    Binary,
    Ping,
    Silence,      // nothing for `pause`
    Close,        // a close frame, with close_code or without any
    Drop,         // the socket closed without a close frame
    Reset,        // the socket reset (TCP RST) without a close frame
    InvalidUtf8,  // a text frame whose payload is not UTF-8
    CutMessage,   // a text frame announced whole, `cut_after` bytes sent, then dropped
    Trickle,      // a text frame sent in `pieces` pieces, `every` apart
    Raw,          // bytes written as they are, below the WebSocket framing
    Flood,        // `data` raw, then `unit` raw `units` times or until `lasting` passed
  };

  Kind kind = Kind::Text;
  std::string data;
  // Silence: its length; every other step: waited before it is played.
  std::chrono::milliseconds pause{0};
  std::optional<std::uint16_t> close_code;
  std::size_t cut_after = 0;
  std::size_t pieces = 1;
  std::chrono::milliseconds every{0};
  std::string unit;
  std::size_t units = 0;
  std::chrono::milliseconds lasting{0};

  static PushStep text(std::string frame);
  static PushStep binary(std::string bytes);
  static PushStep ping(std::string payload = {});
  static PushStep silence(std::chrono::milliseconds length);
  static PushStep close();
  static PushStep close(std::uint16_t code, std::string reason = {});
  static PushStep drop();
  static PushStep reset();
  static PushStep invalid_utf8();
  static PushStep cut_message(std::string frame, std::size_t cut_after);
  static PushStep trickle(std::string frame, std::size_t pieces, std::chrono::milliseconds every);
  static PushStep raw(std::string bytes);
  // Below the WebSocket framing, as fast as the client reads; the flood
  // stops early once the client goes.
  static PushStep flood(std::string head, std::string unit, std::size_t units,
                        std::chrono::milliseconds lasting);
  PushStep& after(std::chrono::milliseconds wait);
};

}  // namespace quendrix::testing
