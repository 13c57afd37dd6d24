#include "fake_dxtrade/fake_platform.h"

#include <utility>  // before Asio's coroutine headers on g++ 12

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "fake_dxtrade/frame_bytes.h"
#include "fake_dxtrade/test_certificates.h"

namespace quendrix::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

// A request whose body is larger than this fails the read, and its connection ends without an
// answer.
constexpr std::size_t kRequestBodyLimit = 64 * 1024 * 1024;
constexpr std::uint32_t kRequestHeaderLimit = 1024 * 1024;
constexpr std::size_t kPushMessageLimit = 64 * 1024 * 1024;
// Flood units are grouped into writes of about this size; for example, a 100-byte unit gives 655
// units per write.
constexpr std::size_t kFloodBatchBytes = 64 * 1024;

// Builds only the status line and headers, and the caller appends the body. Content-Length is
// announced_length when it is set and the body size otherwise, so a test can announce more bytes
// than it sends. Endless answers use chunked encoding instead.
std::string raw_response(const FakeResponse& response, bool close) {
  std::string reason(bhttp::obsolete_reason(static_cast<bhttp::status>(response.status)));
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason + "\r\n";
  for (const auto& h : response.headers) out += h.name + ": " + h.value + "\r\n";
  if (response.endless_chunks) {
    out += "Transfer-Encoding: chunked\r\n";
  } else {
    out += "Content-Length: " +
           std::to_string(response.announced_length.value_or(response.body.size())) + "\r\n";
  }
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

// Splits the target at its first '?': "/a/b?x=1" gives path "/a/b" and query "x=1". Without a '?',
// the whole target is the path and the query stays empty. Headers are kept in arrival order,
// duplicates included.
RecordedRequest record(const bhttp::request<bhttp::string_body>& req) {
  RecordedRequest rec;
  rec.method = std::string(req.method_string());
  rec.target = std::string(req.target());
  const auto question = rec.target.find('?');
  rec.path = rec.target.substr(0, question);
  if (question != std::string::npos) rec.query = rec.target.substr(question + 1);
  for (const auto& field : req) {
    rec.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  rec.body = req.body();
  rec.upgrade = websocket::is_upgrade(req);
  return rec;
}

// What the server's thread knows of one open push connection.
struct PushQueue {
  // Abstract so that the server thread's single list can hold sessions over both plain and TLS
  // streams.
  explicit PushQueue(asio::io_context& ioc) : wake(ioc), pause(ioc) {}
  virtual ~PushQueue() = default;
  // Closes the socket; with `reset` the peer gets a TCP reset, not an end.
  virtual void abort(bool reset = false) = 0;

  // Steps still to play, seeded from the script and appended by push().
  std::deque<PushStep> pending;
  asio::steady_timer wake;   // the writer's wait for steps; cancelled to wake it
  asio::steady_timer pause;  // silences and the waits before steps
  // Set by the reader once reading fails or the client closes; the writer, the pinger and push()
  // stop serving a session once it is set.
  bool ended = false;
};

template <class Stream>
struct PushSession final : PushQueue {
  PushSession(Stream stream, asio::io_context& ioc) : PushQueue(ioc), ws(std::move(stream)) {}
  // With `reset`, a zero linger timeout makes the close send a TCP reset. Cancelling both timers
  // wakes a writer parked on either of them, so it sees the end.
  void abort(bool reset = false) override {
    auto& socket = beast::get_lowest_layer(ws).socket();
    beast::error_code ignored;
    if (reset) socket.set_option(asio::socket_base::linger(true, 0), ignored);
    beast::get_lowest_layer(ws).close();
    wake.cancel();
    pause.cancel();
  }
  websocket::stream<Stream> ws;
};

}  // namespace

struct FakePlatform::Impl {
  explicit Impl(FakePlatformOptions opts) : options(std::move(opts)) {}

  // Declared before the io_context so that it outlives every stream.
  std::optional<asio::ssl::context> tls;
  FakePlatformOptions options;
  std::string ca_pem;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread runner;
  std::future<void> finished;
  // The port actually bound; when options.port is 0, it is the one the system picked.
  std::uint16_t port = 0;

  // Server thread only.
  bool stopping = false;
  // One entry per connection or coroutine that must be ended at shutdown. A std::list keeps each
  // guard's iterator valid while other entries come and go.
  std::list<std::function<void()>> stoppers;
  std::list<std::shared_ptr<PushQueue>> push_queues;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::pair<std::string, std::string>, RouteHandler> routes;
  std::vector<PushStep> script;
  PushGate gate;
  bool deaf_push = false;
  std::optional<PushKeepalive> keepalive;
  std::size_t keepalive_drops = 0;
  std::vector<RecordedRequest> requests;
  std::vector<std::string> push_messages;
  // nullopt records a close frame that carried no code.
  std::vector<std::optional<std::uint16_t>> push_closes;
  std::size_t open_push = 0;

  // Keeps a way to end a connection at shutdown registered while it lives.
  class StopperGuard {
   public:
    // Registers at the front and keeps the iterator, so removal is a constant-time erase that
    // leaves other guards' iterators untouched.
    StopperGuard(Impl& impl, std::function<void()> stop) : impl_(impl) {
      impl_.stoppers.push_front(std::move(stop));
      it_ = impl_.stoppers.begin();
    }
    StopperGuard(const StopperGuard&) = delete;
    StopperGuard& operator=(const StopperGuard&) = delete;
    ~StopperGuard() { release(); }
    // Safe to call twice. It is called early when the stream moves away, because the stopper
    // captured that stream by reference.
    void release() {
      if (!registered_) return;
      impl_.stoppers.erase(it_);
      registered_ = false;
    }

   private:
    Impl& impl_;
    std::list<std::function<void()>>::iterator it_;
    bool registered_ = true;
  };

  // Notifies only after the lock is dropped, so every wait_for_* caller wakes and re-checks its
  // predicate.
  template <class F>
  void locked(F f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    changed.notify_all();
  }

  // Copies the handler under the lock and calls it outside, so a handler may itself call route()
  // or other locked members without deadlocking on the non-recursive mutex. An unknown method and
  // path pair gets a 404, and a throwing handler gets a 500 carrying its message.
  FakeResponse answer(const RecordedRequest& rec) {
    RouteHandler handler;
    {
      std::lock_guard lock(mutex);
      auto it = routes.find({rec.method, rec.path});
      if (it != routes.end()) handler = it->second;
    }
    if (!handler) return FakeResponse::text(404, "no route for " + rec.method + " " + rec.path);
    try {
      return handler(rec);
    } catch (const std::exception& e) {
      return FakeResponse::text(500, std::string("route handler threw: ") + e.what());
    }
  }

  // Zero or negative lengths return at once. Errors are swallowed, so cancelling the timer simply
  // ends the wait early.
  awaitable<void> wait(asio::steady_timer& timer, std::chrono::milliseconds length) {
    if (length.count() <= 0) co_return;
    beast::error_code ec;
    timer.expires_after(length);
    co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
  }

  // Closing the acceptor at shutdown makes the pending accept fail, which ends the loop.
  awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
      if (ec || stopping) co_return;
      if (tls) {
        asio::co_spawn(ioc, serve_tls(std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(ioc, serve(beast::tcp_stream(std::move(socket))), asio::detached);
      }
    }
  }

  // The guard covers only the handshake, so shutdown can close a stalled handshake; serve() then
  // registers its own stopper for the moved stream.
  awaitable<void> serve_tls(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
    beast::error_code ec;
    {
      StopperGuard guard(*this, [&] { beast::get_lowest_layer(stream).close(); });
      co_await stream.async_handshake(asio::ssl::stream_base::server,
                                      asio::redirect_error(use_awaitable, ec));
    }
    if (ec || stopping) co_return;
    co_await serve(std::move(stream));
  }

  // Serves keep-alive requests in turn. The buffer outlives each parser so that pipelined bytes
  // already read carry over to the next request.
  template <class Stream>
  awaitable<void> serve(Stream stream) {
    asio::steady_timer delay(ioc);
    StopperGuard guard(*this, [&] {
      beast::get_lowest_layer(stream).close();
      delay.cancel();
    });
    beast::flat_buffer buffer;
    for (;;) {
      // A fresh parser for every request, since a Beast parser reads one message.
      bhttp::request_parser<bhttp::string_body> parser;
      parser.body_limit(kRequestBodyLimit);
      parser.header_limit(kRequestHeaderLimit);
      beast::error_code ec;
      co_await bhttp::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
      if (ec || stopping) co_return;
      RecordedRequest rec = record(parser.get());
      locked([&] { requests.push_back(rec); });
      if (rec.upgrade && rec.path == kPushPath) {
        // The stopper points at this coroutine's `stream`, which is about to be moved into the
        // push session, whose own stopper takes over.
        guard.release();  // the stream moves on
        co_await serve_push(std::move(stream), parser.release(), rec);
        co_return;
      }
      // The delay is served before drop_unanswered is checked, so a dropped request still holds
      // the client for `delay` before the connection ends with no byte written.
      const FakeResponse response = answer(rec);
      co_await wait(delay, response.delay);
      if (stopping || response.drop_unanswered) co_return;
      // The connection is also closed after a cut body, since the next request would otherwise be
      // read while the client still waits for missing bytes. Example: a body "hello world" with
      // cut_body_after 5 announces 11 bytes, sends "hello", then closes.
      const bool close = parser.get().need_eof() || response.cut_body_after.has_value();
      std::string out = raw_response(response, close);
      // Endless answers send no body here; write_chunks_forever supplies it.
      if (!response.endless_chunks)
        out += response.cut_body_after ? response.body.substr(0, *response.cut_body_after)
                                       : response.body;
      co_await write_answer(stream, delay, out, response.byte_pause, ec);
      if (!ec && response.endless_chunks) co_await write_chunks_forever(stream, response.body, ec);
      // hold_open parks the connection for a day; the stopper's delay.cancel() ends that wait at
      // shutdown.
      if (!ec && response.hold_open) co_await wait(delay, std::chrono::hours(24));
      if (ec || close) co_return;
    }
  }

  template <class Stream>
  awaitable<void> write_answer(Stream& stream, asio::steady_timer& delay, const std::string& out,
                               std::chrono::milliseconds byte_pause, beast::error_code& ec) {
    // With no pause the answer goes out in one write. Otherwise each byte is its own write,
    // followed by the pause, until the answer is written, a write fails or shutdown begins.
    if (byte_pause.count() <= 0) {
      co_await asio::async_write(stream, asio::buffer(out),
                                 asio::redirect_error(use_awaitable, ec));
      co_return;
    }
    for (std::size_t i = 0; i < out.size() && !ec && !stopping; ++i) {
      co_await asio::async_write(stream, asio::buffer(out.data() + i, 1),
                                 asio::redirect_error(use_awaitable, ec));
      co_await wait(delay, byte_pause);
    }
  }

  template <class Stream>
  awaitable<void> write_chunks_forever(Stream& stream, const std::string& body,
                                       beast::error_code& ec) {
    // A zero-size chunk is the chunked terminator, so nothing is sent for an empty body.
    if (body.empty()) co_return;  // an empty chunk would end the body
    // Body "abc" gives "3\r\nabc\r\n", repeated until a write fails or shutdown begins.
    std::string chunk = fmt_hex(body.size()) + "\r\n" + body + "\r\n";
    while (!ec && !stopping)
      co_await asio::async_write(stream, asio::buffer(chunk),
                                 asio::redirect_error(use_awaitable, ec));
  }

  // Lowercase hex, most significant digit first; 300 gives "12c". The do-while makes 0 give "0"
  // rather than an empty string.
  static std::string fmt_hex(std::size_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
      text.insert(text.begin(), kDigits[value % 16]);
      value /= 16;
    } while (value != 0);
    return text;
  }

  template <class Stream>
  awaitable<void> serve_push(Stream stream, bhttp::request<bhttp::string_body> req,
                             const RecordedRequest& rec) {
    // The gate is copied under the lock and run outside it. A refusal goes out as a plain HTTP
    // answer with Connection: close instead of the WebSocket handshake, and a throwing gate is
    // answered 500.
    PushGate check;
    {
      std::lock_guard lock(mutex);
      check = gate;
    }
    if (check) {
      std::optional<FakeResponse> refusal;
      try {
        refusal = check(rec);
      } catch (const std::exception& e) {
        refusal = FakeResponse::text(500, e.what());
      }
      if (refusal) {
        beast::error_code ec;
        const std::string out = raw_response(*refusal, true) + refusal->body;
        co_await asio::async_write(stream, asio::buffer(out),
                                   asio::redirect_error(use_awaitable, ec));
        co_return;
      }
    }
    // Shared so that the reader and pinger coroutines keep the session alive as long as any of
    // them runs.
    auto session = std::make_shared<PushSession<Stream>>(std::move(stream), ioc);
    session->ws.read_message_max(kPushMessageLimit);
    // Each message is written as a single frame.
    session->ws.auto_fragment(false);
    bool deaf = false;
    std::optional<PushKeepalive> pinging;
    {
      std::lock_guard lock(mutex);
      // The script, deafness and keepalive are read once here, so setting them later affects only
      // connections opened afterwards.
      session->pending.assign(script.begin(), script.end());
      deaf = deaf_push;
      pinging = keepalive;
    }
    // Queued before the handshake answer goes out, so that a push() made as
    // soon as the client sees it open reaches this connection.
    push_queues.push_back(session);
    const auto queued = std::prev(push_queues.end());
    StopperGuard guard(*this, [session] { session->abort(); });
    beast::error_code ec;
    co_await session->ws.async_accept(req, asio::redirect_error(use_awaitable, ec));
    // A failed handshake is removed from the queues and never counted as open.
    if (ec || stopping) {
      push_queues.erase(queued);
      co_return;
    }
    // Counted only after the handshake, so wait_for_push_connections sees usable connections.
    locked([&] { ++open_push; });
    // Beast answers pings and closes only while it reads.
    if (!deaf) asio::co_spawn(ioc, read_push(session), asio::detached);
    if (pinging) asio::co_spawn(ioc, ping_push(session, *pinging), asio::detached);
    // Returns only once the session has ended or shutdown began; only then is the queue entry
    // removed and the open count lowered.
    co_await write_push(*session);
    push_queues.erase(queued);
    locked([&] { --open_push; });
  }

  template <class Stream>
  awaitable<void> read_push(std::shared_ptr<PushSession<Stream>> session) {
    for (;;) {
      beast::flat_buffer buffer;
      beast::error_code ec;
      co_await session->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
      // Only a close frame from the client records an entry; a reset or a bare end of stream
      // records nothing.
      if (ec == websocket::error::closed) {
        const auto code = session->ws.reason().code;
        locked([&] {
          push_closes.push_back(
              code == websocket::close_code::none
                  ? std::nullopt
                  : std::optional<std::uint16_t>(static_cast<std::uint16_t>(code)));
        });
      }
      if (ec) break;
      locked([&] { push_messages.push_back(beast::buffers_to_string(buffer.data())); });
    }
    session->ended = true;
    session->wake.cancel();
    session->pause.cancel();
  }

  // Pings beside the script's writes (the WebSocket lets one ping go with
  // one message write) and drops the client once one went unanswered too
  // long. Any pong answers every ping sent before it.
  template <class Stream>
  awaitable<void> ping_push(std::shared_ptr<PushSession<Stream>> session, PushKeepalive keepalive) {
    using Clock = std::chrono::steady_clock;
    // Shared with the control callback, which can run outside this coroutine's frame. It is set at
    // the first unanswered ping and cleared by any pong.
    auto unanswered_since = std::make_shared<std::optional<Clock::time_point>>();
    // With ping_every 1 s and drop_after 3 s and no pongs, pings go out at 1, 2 and 3 s, and the
    // check at 4 s finds 3 s elapsed and drops the client.
    session->ws.control_callback(
        [unanswered_since](websocket::frame_type kind, beast::string_view) {
          if (kind == websocket::frame_type::pong) unanswered_since->reset();
        });
    asio::steady_timer every(ioc);
    // Cancelling at shutdown ends the current wait; the loop then sees `stopping` and leaves.
    StopperGuard guard(*this, [&every] { every.cancel(); });
    for (;;) {
      co_await wait(every, keepalive.ping_every);
      if (session->ended || stopping) break;
      const auto now = Clock::now();
      if (*unanswered_since && now - **unanswered_since >= keepalive.drop_after) {
        locked([&] { ++keepalive_drops; });
        session->abort();
        break;
      }
      // Only the first unanswered ping sets the clock, so repeated pings do not keep postponing
      // the drop.
      if (!*unanswered_since) *unanswered_since = now;
      beast::error_code ec;
      co_await session->ws.async_ping({}, asio::redirect_error(use_awaitable, ec));
      if (ec) break;
    }
  }

  template <class Stream>
  awaitable<void> write_push(PushSession<Stream>& session) {
    // With nothing queued, the writer parks on `wake` with an endless expiry; push(), abort() and
    // the reader's end cancel it. Each step first waits out its own pause on `pause`.
    while (!session.ended && !stopping) {
      if (session.pending.empty()) {
        beast::error_code ec;
        session.wake.expires_at(asio::steady_timer::time_point::max());
        co_await session.wake.async_wait(asio::redirect_error(use_awaitable, ec));
        continue;
      }
      PushStep step = std::move(session.pending.front());
      session.pending.pop_front();
      co_await wait(session.pause, step.pause);
      if (session.ended || stopping) break;
      // play() returning false means the step ended the connection or a write failed.
      if (!co_await play(session, step)) break;
    }
    // Let the reader see the end before the session goes.
    while (!session.ended && !stopping) {
      beast::error_code ec;
      session.wake.expires_at(asio::steady_timer::time_point::max());
      co_await session.wake.async_wait(asio::redirect_error(use_awaitable, ec));
    }
  }

  // False once the step ended the connection (or writing failed).
  template <class Stream>
  awaitable<bool> play(PushSession<Stream>& session, const PushStep& step) {
    auto& ws = session.ws;
    beast::error_code ec;
    switch (step.kind) {
      case PushStep::Kind::Text:
      case PushStep::Kind::Binary:
        // Set on every step, so Text and Binary steps can alternate on one connection.
        ws.text(step.kind == PushStep::Kind::Text);
        co_await ws.async_write(asio::buffer(step.data), asio::redirect_error(use_awaitable, ec));
        co_return !ec;
      case PushStep::Kind::Ping: {
        websocket::ping_data payload;
        // Payloads longer than a ping frame can carry are truncated to what ping_data holds.
        payload.assign(step.data.data(),
                       std::min<std::size_t>(step.data.size(), payload.max_size()));
        co_await ws.async_ping(payload, asio::redirect_error(use_awaitable, ec));
        co_return !ec;
      }
      case PushStep::Kind::Silence:
        co_return true;
      case PushStep::Kind::Close: {
        // Without close_code, the close frame carries no code, and step.data is not sent.
        websocket::close_reason reason;
        if (step.close_code)
          reason = websocket::close_reason(static_cast<websocket::close_code>(*step.close_code),
                                           step.data);
        co_await ws.async_close(reason, asio::redirect_error(use_awaitable, ec));
        co_return false;
      }
      // Drop ends the connection with a normal TCP close and Reset with a reset; either way the
      // writer stops.
      case PushStep::Kind::Drop:
      case PushStep::Kind::Reset:
        session.abort(step.kind == PushStep::Kind::Reset);
        co_return false;
      case PushStep::Kind::InvalidUtf8:
      case PushStep::Kind::CutMessage: {
        const bool cut = step.kind == PushStep::Kind::CutMessage;
        // The header announces the full data size. CutMessage writes only cut_after bytes and then
        // aborts, leaving the client mid-frame; InvalidUtf8 writes the data whole, as a text frame
        // built outside the WebSocket's own writer.
        std::string raw = server_frame_header(kTextOpcode, step.data.size());
        raw += cut ? step.data.substr(0, step.cut_after) : step.data;
        co_await asio::async_write(raw_layer(ws), asio::buffer(raw),
                                   asio::redirect_error(use_awaitable, ec));
        if (cut) session.abort();
        co_return !ec && !cut;
      }
      case PushStep::Kind::Trickle: {
        const std::string raw = server_frame_header(kTextOpcode, step.data.size()) + step.data;
        // Rounds up so that exactly `pieces` writes or fewer cover the frame: 10 bytes in 3 pieces
        // go as 4, 4 and 2. The pause falls only between pieces.
        const std::size_t piece = (raw.size() + step.pieces - 1) / step.pieces;
        for (std::size_t pos = 0; pos < raw.size() && !ec; pos += piece) {
          if (pos > 0) co_await wait(session.pause, step.every);
          if (session.ended || stopping) co_return false;
          co_await asio::async_write(
              raw_layer(ws), asio::buffer(raw.data() + pos, std::min(piece, raw.size() - pos)),
              asio::redirect_error(use_awaitable, ec));
        }
        co_return !ec;
      }
      case PushStep::Kind::Raw:
        co_await asio::async_write(raw_layer(ws), asio::buffer(step.data),
                                   asio::redirect_error(use_awaitable, ec));
        co_return !ec;
      case PushStep::Kind::Flood:
        co_return co_await flood(session, step);
    }
    co_return false;
  }

  // Where bytes the WebSocket does not frame itself (floods, trickles, raw
  // and broken frames) are written. A plain connection's socket itself: its
  // stream allows one write at a time, and the WebSocket answers the
  // client's close while such a write is still going. Over TLS they share
  // the stream (a close during one of them is not supported).
  template <class Stream>
  static auto& raw_layer(websocket::stream<Stream>& ws) {
    // Chosen at compile time, since the plain and TLS layers are different types.
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      return ws.next_layer().socket();
    } else {
      return ws.next_layer();
    }
  }

  // Writes in batches of some 64 KiB, so that a flood of tiny units costs
  // the fake little and the client's reading sets the pace.
  template <class Stream>
  awaitable<bool> flood(PushSession<Stream>& session, const PushStep& step) {
    // step.data goes out first, once, before the repeated units.
    auto& out = raw_layer(session.ws);
    beast::error_code ec;
    co_await asio::async_write(out, asio::buffer(step.data),
                               asio::redirect_error(use_awaitable, ec));
    if (step.unit.empty()) co_return !ec;
    // At least one unit per write, so units larger than 64 KiB still go out one per write.
    const std::size_t per_batch = std::max<std::size_t>(1, kFloodBatchBytes / step.unit.size());
    std::string batch;
    // The batch is built once, holding no more units than the step asks for; each write sends the
    // prefix needed for the units still left.
    for (std::size_t i = 0; i < std::min(per_batch, step.units); ++i) batch += step.unit;
    // `lasting` caps the flood's duration. It is checked before each batch, so a batch already
    // started still finishes.
    const auto end = std::chrono::steady_clock::now() + step.lasting;
    for (std::size_t left = step.units; left > 0 && !ec && !session.ended && !stopping &&
                                        std::chrono::steady_clock::now() < end;) {
      const std::size_t now = std::min(left, per_batch);
      co_await asio::async_write(out, asio::buffer(batch.data(), now * step.unit.size()),
                                 asio::redirect_error(use_awaitable, ec));
      left -= now;
    }
    co_return !ec && !session.ended;
  }

  // Runs on the server thread, posted by the destructor. The acceptor is closed first so that no
  // new connection registers while the stoppers run.
  void shut_down() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    // A stopper may end its connection's coroutine, which unregisters it.
    auto copies = stoppers;
    for (auto& stop : copies) stop();
  }
};

FakePlatform::FakePlatform(FakePlatformOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& impl = *impl_;
  // The CA is kept so that tests can trust the generated server certificate.
  if (impl.options.tls) {
    const TestCertificates certs = make_test_certificates(impl.options.certificate_names);
    impl.ca_pem = certs.ca_pem;
    impl.tls.emplace(asio::ssl::context::tls_server);
    impl.tls->use_certificate_chain(asio::buffer(certs.server_certificate_pem));
    impl.tls->use_private_key(asio::buffer(certs.server_key_pem), asio::ssl::context::pem);
  }
  // Bound to loopback only. Binding failures throw out of the constructor, before any thread
  // starts.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl.options.port);
  impl.acceptor.open(endpoint.protocol());
  impl.acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl.acceptor.bind(endpoint);
  impl.acceptor.listen();
  impl.port = impl.acceptor.local_endpoint().port();
  // Spawned before the thread starts, so run() has work and does not return at once.
  asio::co_spawn(impl.ioc, impl.accept_loop(), asio::detached);
  std::promise<void> finished;
  impl.finished = finished.get_future();
  // Captures Impl by reference; it lives in impl_'s allocation until the destructor has joined
  // this thread.
  impl.runner = std::thread([&impl, finished = std::move(finished)]() mutable {
    try {
      impl.ioc.run();
    } catch (...) {
      // A failing fake must not end the test process; the test sees no answers.
    }
    // Set whether run() returned normally or threw, so the destructor's wait ends either way.
    finished.set_value();
  });
}

FakePlatform::~FakePlatform() {
  Impl& impl = *impl_;
  // Posted because `stoppers` and `push_queues` belong to the server thread.
  asio::post(impl.ioc, [&impl] { impl.shut_down(); });
  // Connections end once their sockets close; whatever still runs after
  // that is dropped with the io_context.
  if (impl.finished.wait_for(std::chrono::seconds(2)) != std::future_status::ready) impl.ioc.stop();
  impl.runner.join();
}

std::uint16_t FakePlatform::port() const { return impl_->port; }

std::string FakePlatform::base_url() const {
  return std::string(impl_->options.tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(impl_->port);
}

const std::string& FakePlatform::ca_pem() const { return impl_->ca_pem; }

// Replaces any handler for the same method and path. It takes effect from the next request, since
// answer() looks the handler up per request.
void FakePlatform::route(std::string method, std::string path, RouteHandler handler) {
  impl_->locked([&] { impl_->routes[{std::move(method), std::move(path)}] = std::move(handler); });
}

// Only push connections opened afterwards start from the new script.
void FakePlatform::set_push_script(std::vector<PushStep> steps) {
  impl_->locked([&] { impl_->script = std::move(steps); });
}

void FakePlatform::set_push_gate(PushGate gate) {
  impl_->locked([&] { impl_->gate = std::move(gate); });
}

void FakePlatform::set_push_deaf(bool deaf) {
  impl_->locked([&] { impl_->deaf_push = deaf; });
}

// Posted because the queues are touched only on the server thread. A copy of the step goes to
// every push connection open when the post runs, except ended ones; connections opened later do
// not get it.
void FakePlatform::push(PushStep step) {
  Impl& impl = *impl_;
  asio::post(impl.ioc, [&impl, step = std::move(step)] {
    for (auto& queue : impl.push_queues) {
      if (queue->ended) continue;
      queue->pending.push_back(step);
      queue->wake.cancel();
    }
  });
}

void FakePlatform::set_push_keepalive(PushKeepalive keepalive) {
  impl_->locked([&] { impl_->keepalive = keepalive; });
}

std::size_t FakePlatform::push_keepalive_drops() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->keepalive_drops;
}

std::vector<RecordedRequest> FakePlatform::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void FakePlatform::clear_requests() {
  impl_->locked([&] { impl_->requests.clear(); });
}

// Counts every request recorded since the last clear, push upgrades included. Returns false if the
// count is not reached within the timeout.
bool FakePlatform::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

std::vector<std::string> FakePlatform::push_messages_received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->push_messages;
}

std::vector<std::optional<std::uint16_t>> FakePlatform::push_closes_received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->push_closes;
}

// Connections whose handshake succeeded and whose writer has not yet finished.
std::size_t FakePlatform::open_push_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open_push;
}

bool FakePlatform::wait_for_push_connections(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->open_push >= count; });
}

bool FakePlatform::wait_for_push_closes(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->push_closes.size() >= count; });
}

}  // namespace quendrix::testing
