// A peer that completes the opening handshake and then never reads again:
// closing must not wait for it beyond the close time-out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <string>
#include <thread>

#include "ws/ws_connection.h"

namespace quendrix::ws {
namespace {

using namespace std::chrono_literals;

// Builds the Sec-WebSocket-Accept value: the key joined with the protocol's fixed GUID, hashed
// with SHA-1 and base64-encoded. The 20-byte digest encodes to 28 characters plus the NUL that
// EVP_EncodeBlock writes, which fits the 64-byte buffer, and the returned size excludes that NUL.
std::string accept_value(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(joined.data(), joined.size(), digest, &length, EVP_sha1(), nullptr);
  unsigned char encoded[64];
  const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size));
}

// Accepts one connection on 127.0.0.1, answers its handshake, writes
// `after_handshake` as it is, then only holds the socket open until released.
class DeafPeer {
 public:
  explicit DeafPeer(std::string after_handshake = {})
      : after_handshake_(std::move(after_handshake)) {
    // Binding the loopback address with port zero lets the system pick a free port, which
    // getsockname then reads back for port().
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // The thread owns the accepted socket and holds the release future, so the destructor can end
    // its wait.
    thread_ = std::thread([this, released = release_.get_future()] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char chunk[1024];
      // Reads only until the blank line that ends the request headers, and never reads again.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(peer, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
      }
      const auto at = request.find("Sec-WebSocket-Key: ");
      const auto end = request.find("\r\n", at);
      // 19 is the length of "Sec-WebSocket-Key: ". A request without that header gets an accept
      // value computed from an empty key.
      const std::string key = at == std::string::npos ? "" : request.substr(at + 19, end - at - 19);
      const std::string answer =
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: " +
          accept_value(key) + "\r\n\r\n";
      // The answer and the extra bytes go out in one write, so the frame reaches the client right
      // behind the upgrade.
      const std::string out = answer + after_handshake_;
      (void)!::write(peer, out.data(), out.size());
      // The peer neither reads nor closes for up to five seconds, far beyond the tests' close
      // time-outs, unless the destructor releases it first.
      released.wait_for(5s);
      ::close(peer);
    });
  }
  // The promise must be set before join, or the join would sit out the full five-second wait.
  ~DeafPeer() {
    release_.set_value();
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::string after_handshake_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::promise<void> release_;
  std::thread thread_;
};

// With a 200 ms close time-out, the call must take between 150 ms and 1.5 s: it waits for a close
// reply that never comes, then gives up and leaves the connection unusable.
TEST(WsDeafPeer, CloseWithoutACodeGivesUpAfterTheCloseTimeOut) {
  DeafPeer peer;
  ConnectOptions options;
  options.close_timeout = 200ms;
  auto connection =
      Connection::connect({"ws://127.0.0.1:" + std::to_string(peer.port()) + "/", {}}, options);
  ASSERT_TRUE(connection.has_value()) << connection.error();
  const auto started = std::chrono::steady_clock::now();
  connection->close_without_code();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(connection->read().io_error, IoErrorKind::NotConnected);
}

// The peer ends the conversation (a close, or a frame the client must answer
// with a close) and then keeps the connection open in silence: the read ends
// after the closing handshake's time-out instead of waiting for good.
TEST(WsDeafPeer, AClosingHandshakeThePeerNeverEndsGivesUpAfterItsTimeOut) {
  const struct {
    const char* name;
    std::string frame;
    MessageKind kind;
    std::optional<std::uint16_t> close_code;
  } cases[] = {
      {"close 1000", std::string("\x88\x02\x03\xE8", 4), MessageKind::Close, 1000},
      {"masked server frame",
       std::string("\x81\x83\x01\x02\x03\x04"
                   "abc",
                   9),
       MessageKind::Error,
       {}},
      {"bogus close code", std::string("\x88\x02\x03\xE7", 4), MessageKind::Error, {}},
      {"frame of 2^63 bytes",
       std::string("\x81\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10),
       MessageKind::Error,
       {}},
      {"text that is not UTF-8",
       std::string("\x81\x04"
                   "ab\xC3\x28",
                   6),
       MessageKind::Error,
       {}},
  };
  // Each case gets its own peer, which sends that case's frame right after the handshake.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeafPeer peer(c.frame);
    ConnectOptions options;
    // The 5 s read time-out is far above the 300 ms close time-out, so finishing within 2 s shows
    // the read ended on the closing handshake's time-out.
    options.read_timeout = 5s;
    options.close_timeout = 300ms;
    auto connection =
        Connection::connect({"ws://127.0.0.1:" + std::to_string(peer.port()) + "/", {}}, options);
    ASSERT_TRUE(connection.has_value()) << connection.error();
    const auto started = std::chrono::steady_clock::now();
    const Message message = connection->read();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(message.kind, c.kind) << message.data;
    EXPECT_EQ(message.close_code, c.close_code);
    EXPECT_EQ(connection->read().io_error, IoErrorKind::NotConnected);
  }
}

}  // namespace
}  // namespace quendrix::ws
