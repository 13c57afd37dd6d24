#include "ws/ws_connection.h"

#include <utility>  // before Asio's coroutine headers on g++ 12

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <arpa/inet.h>
#include <algorithm>
#include <deque>
#include <variant>

#include "certs/root_certificates.h"
#include "expected/try.h"
#include "link_watch.h"
#include "text/ascii.h"
#include "ws/socket_progress.h"
#include "ws/ws_url.h"

namespace quendrix::ws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using PlainWs = websocket::stream<tcp::socket>;
using TlsWs = websocket::stream<beast::ssl_stream<tcp::socket>>;

// Room the read buffer keeps between messages.
constexpr std::size_t kKeptBufferBytes = 1024 * 1024;

bool name_is(std::string_view name, std::string_view other) {
  return text::ascii_iequals(name, other);
}

bool is_client_owned(std::string_view name) {
  return name_is(name, "host") || name_is(name, "connection") || name_is(name, "upgrade") ||
         name_is(name, "sec-websocket-version") || name_is(name, "sec-websocket-key");
}

bool is_ip_literal(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

IoErrorKind classify(const beast::error_code& ec) {
  if (ec == asio::error::eof || ec == bhttp::error::end_of_stream ||
      ec == asio::ssl::error::stream_truncated) {
    return IoErrorKind::UnexpectedEof;
  }
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
      ec == asio::error::connection_aborted) {
    return IoErrorKind::ConnectionReset;
  }
  if (ec == asio::error::operation_aborted || ec == asio::error::not_connected ||
      ec == asio::error::bad_descriptor) {
    return IoErrorKind::NotConnected;
  }
  if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow) {
    return IoErrorKind::MessageTooBig;
  }
  if (ec == websocket::error::bad_frame_payload) return IoErrorKind::InvalidUtf8;
  if (ec.category() == beast::error_code(websocket::error::closed).category() ||
      ec.category() == beast::error_code(bhttp::error::end_of_stream).category()) {
    return IoErrorKind::Protocol;
  }
  if (ec.category() == asio::error::get_ssl_category() ||
      ec.category() == asio::ssl::error::get_stream_category()) {
    return IoErrorKind::Tls;
  }
  return IoErrorKind::Other;
}

Message error_message(IoErrorKind kind, std::string text) {
  Message message;
  message.kind = MessageKind::Error;
  message.io_error = kind;
  message.data = std::move(text);
  return message;
}

// Runs handlers of `ioc` until `done` or the deadline; false on time-out.
template <class Done>
bool pump(asio::io_context& ioc, Done done, Clock::time_point deadline) {
  while (!done()) {
    if (ioc.stopped()) ioc.restart();
    if (ioc.run_one_until(deadline) == 0 && Clock::now() >= deadline) return false;
  }
  return true;
}

// Lets every handler still queued (after a socket was closed) run out, so
// none outlives what it points to.
void drain(asio::io_context& ioc) {
  ioc.restart();
  ioc.run_for(std::chrono::seconds(1));
}

// Runs the handlers that closing a socket made ready. Unlike drain it does
// not wait for more: an operation Beast left suspended behind the failed one
// keeps the context from running out, and would cost drain its whole second.
void run_ready(asio::io_context& ioc) {
  ioc.restart();
  while (ioc.poll() > 0) {
  }
}

// The answer to one handshake attempt: an open stream, a redirect, or an
// error text.
struct Attempt {
  bool open = false;
  std::optional<std::string> location;
  std::string error;
};

}  // namespace

// The connection's io_context, TLS context and stream, and the one read that
// may stay pending between calls.
struct Connection::Impl {
  explicit Impl(const ConnectOptions& options)
      : options(options), tls(asio::ssl::context::tls_client), buffer(options.max_message_bytes) {}
  ~Impl() { abort(); }

  void abort() {
    std::visit(
        [&](auto& ws) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws).close(ignored);
            run_ready(ioc);
          }
        },
        stream);
    dead = true;
  }

  ConnectOptions options;
  asio::io_context ioc;
  asio::ssl::context tls;
  std::variant<std::monostate, PlainWs, TlsWs> stream;

  std::chrono::milliseconds read_timeout{};
  // Limited to the largest message, so that it never doubles past it.
  beast::flat_buffer buffer;
  bool read_pending = false;
  std::optional<beast::error_code> read_result;
  std::deque<Message> controls;    // pings and pongs seen during reads
  bool close_seen = false;         // the peer's close frame arrived
  bool closing_timed_out = false;  // the peer never ended the connection after a close
  bool close_answered = false;     // our close frame's handshake ended
  bool dead = false;
  LinkWatch link;
  bool ping_pending = false;  // Beast allows one ping at a time

  // One hop of a connect: resolve, TCP, TLS for wss, the WebSocket handshake.
  std::expected<Attempt, std::string> open_hop(const HandshakeRequest& request, const WsUrl& url,
                                               const std::string& host_header);
  // The limits and the control-frame callback of a stream just opened.
  void prepare_open_stream();

  template <class Ws>
  Message read(Ws& ws);
  template <class Ws>
  std::expected<void, std::string> send(Ws& ws, std::string_view data);
  template <class Ws>
  void close(Ws& ws);
  template <class Ws>
  Message finish_read(Ws& ws, beast::error_code ec);
  enum class Wait { Done, TimedOut, PeerSilent };
  template <class Ws>
  Wait wait_for_read(Ws& ws);
  // The keepalive's ping when due; false once the link is found dead.
  template <class Ws>
  bool keep_alive(Ws& ws, Clock::time_point now);
};

template <class Ws>
bool Connection::Impl::keep_alive(Ws& ws, Clock::time_point now) {
  switch (link.due(now)) {
    case LinkWatch::Due::Nothing:
      return true;
    case LinkWatch::Due::Ping:
      if (!ping_pending) {
        ping_pending = true;
        ws.async_ping({}, [this](beast::error_code) { ping_pending = false; });
      }
      return true;
    case LinkWatch::Due::Dead:
      break;
  }
  return false;
}

// Pumps the pending read until it completes or a control frame arrives
// (Done), or until no byte came for the read time-out or the read waited its
// longest (TimedOut), or until the keepalive found the link dead
// (PeerSilent). Progress is the socket's received-byte count, looked at a
// few times per time-out, so a message that trickles in keeps the read alive.
// Once the stream is closing (the peer's close, or a frame Beast answered
// with a close) the read waits for the peer's end at most the close
// time-out; then the socket is closed, which ends the read.
template <class Ws>
Connection::Impl::Wait Connection::Impl::wait_for_read(Ws& ws) {
  const int descriptor = beast::get_lowest_layer(ws).native_handle();
  const auto done = [&] { return read_result.has_value() || !controls.empty(); };
  const auto started = Clock::now();
  const auto longest = started + options.max_read_wait;
  const auto look = std::max<std::chrono::milliseconds>(
      std::min(read_timeout, options.close_timeout) / 4, std::chrono::milliseconds(1));
  auto seen = tcp_bytes_received(descriptor);
  auto idle_end = started + read_timeout;
  std::optional<Clock::time_point> closing_end;
  while (true) {
    // Once closing, only the close time-out counts: the idle and longest
    // ends may have passed, and pumping up to them would spin.
    const auto limit = closing_end ? *closing_end : std::min(idle_end, longest);
    if (pump(ioc, done, std::min(limit, Clock::now() + look))) {
      link.heard(Clock::now());
      return Wait::Done;
    }
    const auto now = Clock::now();
    if (!ws.is_open() && !closing_end) closing_end = now + options.close_timeout;
    if (closing_end && now >= *closing_end) {
      closing_timed_out = true;
      beast::error_code ignored;
      beast::get_lowest_layer(ws).close(ignored);
      return pump(ioc, done, now + std::chrono::seconds(1)) ? Wait::Done : Wait::TimedOut;
    }
    const auto received = tcp_bytes_received(descriptor);
    if (received && received != seen) {
      seen = received;
      idle_end = now + read_timeout;
    }
    if (closing_end) continue;
    link.bytes_seen(received, now);
    if (!keep_alive(ws, now)) return Wait::PeerSilent;
    if (now >= idle_end || now >= longest) return Wait::TimedOut;
  }
}

template <class Ws>
Message Connection::Impl::finish_read(Ws& ws, beast::error_code ec) {
  if (!ec) {
    Message message;
    message.kind = ws.got_text() ? MessageKind::Text : MessageKind::Binary;
    message.data = beast::buffers_to_string(buffer.data());
    buffer.clear();
    // A large message's room is given back rather than held for good.
    if (buffer.capacity() > kKeptBufferBytes) buffer.shrink_to_fit();
    return message;
  }
  dead = true;
  // After a close frame the read ends with the closing handshake, or with
  // its time-out when the peer keeps the connection open.
  if (ec == websocket::error::closed || close_seen) {
    Message message;
    message.kind = MessageKind::Close;
    const auto& reason = ws.reason();
    if (reason.code != websocket::close_code::none)
      message.close_code = static_cast<std::uint16_t>(reason.code);
    message.data = std::string(reason.reason.data(), reason.reason.size());
    return message;
  }
  if (closing_timed_out) {
    return error_message(IoErrorKind::Protocol,
                         "the peer did not end the connection after the close");
  }
  return error_message(classify(ec), ec.message());
}

template <class Ws>
Message Connection::Impl::read(Ws& ws) {
  if (!controls.empty()) {
    Message message = std::move(controls.front());
    controls.pop_front();
    return message;
  }
  if (!read_pending && !read_result) {
    if (dead) return error_message(IoErrorKind::NotConnected, "the connection has ended");
    read_pending = true;
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      read_pending = false;
      read_result = ec;
    });
  }
  switch (wait_for_read(ws)) {
    case Wait::Done:
      break;
    case Wait::TimedOut: {
      Message timed_out;
      timed_out.kind = MessageKind::TimedOut;
      return timed_out;  // the read stays pending for the next call
    }
    case Wait::PeerSilent:
      // No close frame: a peer that answers nothing would not answer it.
      abort();
      read_result.reset();
      return error_message(IoErrorKind::PeerSilent, "the peer answered nothing, not even a ping");
  }
  if (!controls.empty()) return read(ws);
  const beast::error_code ec = *read_result;
  read_result.reset();
  return finish_read(ws, ec);
}

template <class Ws>
std::expected<void, std::string> Connection::Impl::send(Ws& ws, std::string_view data) {
  if (dead) return std::unexpected("the connection has ended");
  std::optional<beast::error_code> result;
  ws.text(true);
  ws.async_write(asio::buffer(data.data(), data.size()),
                 [&result](beast::error_code ec, std::size_t) { result = ec; });
  if (!pump(
          ioc, [&] { return result.has_value(); }, Clock::now() + options.connect_timeout)) {
    abort();
    return std::unexpected("sending timed out");
  }
  if (*result) {
    abort();
    return std::unexpected(result->message());
  }
  return {};
}

template <class Ws>
void Connection::Impl::close(Ws& ws) {
  if (dead) return abort();
  // A close_reason without a code sends a close frame with an empty body.
  ws.async_close(websocket::close_reason{}, [this](beast::error_code) { close_answered = true; });
  pump(
      ioc, [&] { return close_answered && !read_pending; }, Clock::now() + options.close_timeout);
  abort();
}

namespace {

template <class Ws>
void decorate(Ws& ws, const HandshakeRequest& request) {
  ws.set_option(
      websocket::stream_base::decorator([headers = request.headers](websocket::request_type& req) {
        req.erase(bhttp::field::user_agent);
        for (const auto& h : headers) {
          if (!is_client_owned(h.name)) req.insert(h.name, h.value);
        }
      }));
}

template <class Ws>
Attempt handshake(asio::io_context& ioc, Ws& ws, const WsUrl& url, const std::string& host_header,
                  Clock::time_point deadline) {
  Attempt attempt;
  std::optional<beast::error_code> result;
  websocket::response_type response;
  ws.async_handshake(response, host_header, url.target,
                     [&result](beast::error_code ec) { result = ec; });
  if (!pump(
          ioc, [&] { return result.has_value(); }, deadline)) {
    beast::error_code ignored;
    beast::get_lowest_layer(ws).close(ignored);
    drain(ioc);  // before `result` and `response` go
    attempt.error = "WebSocket handshake with " + url.text() + " timed out";
    return attempt;
  }
  if (!*result) {
    attempt.open = true;
    return attempt;
  }
  const unsigned status = response.result_int();
  if (status >= 300 && status < 400 && response.count(bhttp::field::location) > 0) {
    attempt.location = std::string(response[bhttp::field::location]);
    return attempt;
  }
  if (*result == websocket::error::upgrade_declined && status != 0) {
    attempt.error =
        "WebSocket handshake with " + url.text() + " refused: HTTP " + std::to_string(status);
  } else {
    attempt.error = "WebSocket handshake with " + url.text() + " failed: " + result->message();
  }
  return attempt;
}

}  // namespace

namespace {

std::expected<void, std::string> check_headers(const HandshakeRequest& request) {
  for (const auto& h : request.headers) {
    if (h.name.empty() ||
        h.name.find_first_of(std::string_view(":\r\n\0 \t", 6)) != std::string::npos) {
      return std::unexpected("a header name that may not be sent");
    }
    if (h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return std::unexpected("the " + h.name + " header holds CR, LF or NUL");
    }
  }
  return {};
}

std::string host_header_for(const HandshakeRequest& request, const WsUrl& url) {
  for (const auto& h : request.headers) {
    if (name_is(h.name, "host")) return h.value;
  }
  return url.authority;
}

}  // namespace

std::expected<Connection, std::string> Connection::connect(const HandshakeRequest& request,
                                                           const ConnectOptions& options) {
  // Beast throws for some requests (a header field over its size limit).
  try {
    return connect_unguarded(request, options);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("WebSocket connect failed: ") + e.what());
  } catch (...) {
    return std::unexpected(std::string("WebSocket connect failed"));
  }
}

namespace {

std::expected<void, std::string> load_root_certificates(asio::ssl::context& tls,
                                                        const std::string& given) {
  try {
    const std::string roots =
        given.empty() ? std::string(certs::builtin_root_certificates()) : given;
    tls.add_certificate_authority(asio::buffer(roots));
    tls.set_verify_mode(asio::ssl::verify_peer);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("cannot load the root certificates: ") + e.what());
  }
  return {};
}

std::expected<tcp::resolver::results_type, std::string> resolve(asio::io_context& ioc,
                                                                const WsUrl& url,
                                                                Clock::time_point deadline) {
  tcp::resolver resolver(ioc);
  std::optional<beast::error_code> resolved;
  tcp::resolver::results_type endpoints;
  resolver.async_resolve(url.host, std::to_string(url.port),
                         [&](beast::error_code ec, tcp::resolver::results_type results) {
                           resolved = ec;
                           endpoints = std::move(results);
                         });
  if (!pump(
          ioc, [&] { return resolved.has_value(); }, deadline)) {
    resolver.cancel();
    drain(ioc);  // before `resolved` and `endpoints` go
    return std::unexpected("resolving " + url.host + " timed out");
  }
  if (*resolved) return std::unexpected("cannot resolve " + url.host + ": " + resolved->message());
  return endpoints;
}

std::expected<tcp::socket, std::string> open_tcp(asio::io_context& ioc,
                                                 const tcp::resolver::results_type& endpoints,
                                                 const WsUrl& url, Clock::time_point deadline) {
  tcp::socket socket(ioc);
  std::optional<beast::error_code> connected;
  asio::async_connect(socket, endpoints,
                      [&](beast::error_code ec, const tcp::endpoint&) { connected = ec; });
  if (!pump(
          ioc, [&] { return connected.has_value(); }, deadline)) {
    beast::error_code ignored;
    socket.close(ignored);
    drain(ioc);
    return std::unexpected("connecting to " + url.authority + " timed out");
  }
  if (*connected)
    return std::unexpected("cannot connect to " + url.authority + ": " + connected->message());
  return socket;
}

// SNI for a host name, the peer's name verified, then the TLS handshake. On
// failure the caller closes the stream.
std::expected<void, std::string> tls_handshake(asio::io_context& ioc,
                                               beast::ssl_stream<tcp::socket>& tls_stream,
                                               const WsUrl& url, Clock::time_point deadline) {
  if (!is_ip_literal(url.host))
    SSL_set_tlsext_host_name(tls_stream.native_handle(), url.host.c_str());
  tls_stream.set_verify_callback(asio::ssl::host_name_verification(url.host));
  std::optional<beast::error_code> shook;
  tls_stream.async_handshake(asio::ssl::stream_base::client,
                             [&](beast::error_code ec) { shook = ec; });
  if (!pump(
          ioc, [&] { return shook.has_value(); }, deadline)) {
    beast::error_code ignored;
    beast::get_lowest_layer(tls_stream).close(ignored);
    drain(ioc);  // before `shook` goes
    return std::unexpected("TLS handshake with " + url.authority + " timed out");
  }
  if (*shook)
    return std::unexpected("TLS handshake with " + url.authority + " failed: " + shook->message());
  return {};
}

// Where a redirect answer leads, or why it is not followed.
std::expected<WsUrl, std::string> redirect_target(const WsUrl& from, const std::string& location,
                                                  int redirects, int max_redirects) {
  if (redirects == max_redirects) {
    return std::unexpected("too many redirects (more than " + std::to_string(max_redirects) + ")");
  }
  auto next = QUENDRIX_TRY(resolve_ws_location(from, location));
  if (from.secure && !next.secure)
    return std::unexpected("redirect from wss to ws refused: " + next.text());
  return next;
}

}  // namespace

std::expected<Attempt, std::string> Connection::Impl::open_hop(const HandshakeRequest& request,
                                                               const WsUrl& url,
                                                               const std::string& host_header) {
  const auto deadline = Clock::now() + options.connect_timeout;
  const auto endpoints = QUENDRIX_TRY(resolve(ioc, url, deadline));
  auto socket = QUENDRIX_TRY(open_tcp(ioc, endpoints, url, deadline));
  if (!url.secure) {
    auto& ws = stream.emplace<PlainWs>(std::move(socket));
    decorate(ws, request);
    return handshake(ioc, ws, url, host_header, deadline);
  }
  auto& ws = stream.emplace<TlsWs>(std::move(socket), tls);
  if (auto shook = tls_handshake(ioc, ws.next_layer(), url, deadline); !shook) {
    abort();
    return std::unexpected(std::move(shook.error()));
  }
  decorate(ws, request);
  return handshake(ioc, ws, url, host_header, deadline);
}

void Connection::Impl::prepare_open_stream() {
  std::visit(
      [&](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
          ws.read_message_max(options.max_message_bytes);
          link.configure(options.keepalive.quiet, options.keepalive.answer_wait);
          link.heard(Clock::now());
          ws.auto_fragment(false);
          ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::close) {
              close_seen = true;
              return;
            }
            Message message;
            message.kind =
                kind == websocket::frame_type::ping ? MessageKind::Ping : MessageKind::Pong;
            message.data = std::string(payload);
            controls.push_back(std::move(message));
          });
        }
      },
      stream);
}

std::expected<Connection, std::string> Connection::connect_unguarded(
    const HandshakeRequest& original, const ConnectOptions& options) {
  QUENDRIX_TRY(check_headers(original));
  auto url = QUENDRIX_TRY(parse_ws_url(original.url));

  auto impl = std::make_unique<Impl>(options);
  impl->read_timeout = options.read_timeout;
  QUENDRIX_TRY(load_root_certificates(impl->tls, options.root_certificates));

  HandshakeRequest request = original;
  for (int redirects = 0;; ++redirects) {
    const std::string host_header = redirects == 0 ? host_header_for(request, url) : url.authority;
    auto attempt = QUENDRIX_TRY(impl->open_hop(request, url, host_header));
    if (attempt.open) {
      impl->prepare_open_stream();
      return Connection(std::move(impl));
    }
    impl->abort();
    impl->dead = false;
    if (!attempt.location) return std::unexpected(attempt.error);
    auto next =
        QUENDRIX_TRY(redirect_target(url, *attempt.location, redirects, options.max_redirects));
    if (!next.same_origin(url)) {
      std::erase_if(request.headers, [](const Header& h) { return name_is(h.name, "cookie"); });
    }
    url = std::move(next);
  }
}

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Message Connection::read() {
  if (!impl_) return error_message(IoErrorKind::NotConnected, "the connection has ended");
  try {
    return std::visit(
        [&](auto& ws) -> Message {
          if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
            return error_message(IoErrorKind::NotConnected, "the connection has ended");
          } else {
            return impl_->read(ws);
          }
        },
        impl_->stream);
  } catch (const std::exception& e) {
    impl_->abort();
    return error_message(IoErrorKind::Other, e.what());
  }
}

void Connection::set_read_timeout(std::chrono::milliseconds timeout) {
  if (impl_) impl_->read_timeout = timeout;
}

void Connection::set_max_read_wait(std::chrono::milliseconds longest) {
  if (impl_) impl_->options.max_read_wait = longest;
}

void Connection::set_keepalive(Keepalive keepalive) {
  if (impl_) impl_->link.configure(keepalive.quiet, keepalive.answer_wait);
}

namespace {

template <class Impl, class F>
std::expected<void, std::string> with_stream(Impl& impl, F f) {
  try {
    return std::visit(
        [&](auto& ws) -> std::expected<void, std::string> {
          if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
            return std::unexpected("the connection has ended");
          } else {
            return f(ws);
          }
        },
        impl.stream);
  } catch (const std::exception& e) {
    impl.abort();
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::expected<void, std::string> Connection::send_text(std::string_view text) {
  if (!impl_) return std::unexpected("the connection has ended");
  return with_stream(*impl_, [&](auto& ws) { return impl_->send(ws, text); });
}

void Connection::close_without_code() {
  if (!impl_) return;
  (void)with_stream(*impl_, [&](auto& ws) -> std::expected<void, std::string> {
    impl_->close(ws);
    return {};
  });
}

}  // namespace quendrix::ws
