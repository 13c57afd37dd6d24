#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::ws {

struct Header {
  std::string name;
  std::string value;
};

// A prepared opening handshake. Host is taken from the headers when given
// (else from the address); Connection, Upgrade, Sec-WebSocket-Version and
// Sec-WebSocket-Key are always the client's own, so given values for them are
// left out. A value holding CR, LF or NUL fails the connect unsent.
struct HandshakeRequest {
  // ws://host[:port]/path?query or wss://...
  std::string url;
  std::vector<Header> headers;
};

inline constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;

// How a read tells a dead link from a quiet one: once no byte came for
// `quiet` a ping goes out, and when nothing at all comes for `answer_wait`
// after it the read ends with an Error of kind PeerSilent. A zero `quiet`
// never pings.
struct Keepalive {
  std::chrono::milliseconds quiet{0};
  std::chrono::milliseconds answer_wait{15'000};
};

struct ConnectOptions {
  // PEM roots that wss peers are verified against; empty means the built-in
  // set. Tests put their own CA here. Verification cannot be switched off.
  std::string root_certificates;
  // Resolution, TCP, TLS and the handshake together, per hop.
  std::chrono::milliseconds connect_timeout{30'000};
  // A read gives up when no byte came for this long...
  std::chrono::milliseconds read_timeout{15'000};
  // ...or, however slowly bytes keep coming, once it has waited this long.
  std::chrono::milliseconds max_read_wait{15'000};
  // Bound of a closing handshake: close_without_code's wait for the peer's
  // answer, and the wait for the peer to end the connection after a close
  // (its own or one sent for a protocol error).
  std::chrono::milliseconds close_timeout{2'000};
  std::size_t max_message_bytes = kMaxMessageBytes;
  int max_redirects = 3;
  Keepalive keepalive;
};

enum class MessageKind { Text, Binary, Ping, Pong, Close, TimedOut, Error };

// The cause of an Error message, like the operating system's I/O error kinds.
enum class IoErrorKind {
  None,
  ConnectionReset,
  UnexpectedEof,  // the peer went away without a close frame
  NotConnected,   // the connection had already ended
  Protocol,       // a frame that breaks the protocol
  InvalidUtf8,    // a text message that is not UTF-8
  MessageTooBig,
  PeerSilent,  // nothing came back, not even the answer to a ping
  Tls,
  Other,
};

struct Message {
  MessageKind kind = MessageKind::Error;
  // Text, Binary, Ping, Pong: the payload. Close: the reason. Error: a
  // displayable description.
  std::string data;
  // Close: the peer's status code, absent when its frame carried none.
  std::optional<std::uint16_t> close_code;
  IoErrorKind io_error = IoErrorKind::None;
};

// A client WebSocket connection over TCP or TLS (wss: peer and host name
// verified, SNI sent). Pings are answered and a peer's close is answered by
// the client itself. Used by one thread at a time.
class Connection {
 public:
  // Errors are displayable texts; nothing is thrown. Redirect answers to the handshake are
  // followed up to options.max_redirects times; a redirect to another origin
  // leaves the Cookie header off, and wss never follows to ws.
  static std::expected<Connection, std::string> connect(const HandshakeRequest& request,
                                                        const ConnectOptions& options = {});

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  // Closes the socket without a close frame.
  ~Connection();

  // One whole message, or TimedOut when no byte came for the read time-out
  // or the read waited max_read_wait (what had arrived is kept for the next
  // call), or Error. The keepalive's quiet spell runs across reads.
  Message read();
  // Take effect from the next read; may be called at any time.
  void set_read_timeout(std::chrono::milliseconds timeout);
  void set_max_read_wait(std::chrono::milliseconds longest);
  void set_keepalive(Keepalive keepalive);

  std::expected<void, std::string> send_text(std::string_view text);

  // Sends a close frame without a status code and waits, at most the close
  // time-out, for the peer's answer; then the socket is closed. Never fails.
  void close_without_code();

 private:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  static std::expected<Connection, std::string> connect_unguarded(const HandshakeRequest& request,
                                                                  const ConnectOptions& options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrix::ws
