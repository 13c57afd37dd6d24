#include "fake_tws_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "tws/frame_splitter.h"
#include "tws/message_ids.h"
#include "tws_message_writer.h"

namespace quendrix::testing::fake_tws {

namespace {

// The time the fake's clock shows: 2026-12-15 14:30:00 UTC.
constexpr std::int64_t kFakeClock = 1'797'345'000;

// Fields are NUL-terminated, so a trailing NUL adds no empty field: "a\0b\0" gives {"a","b"},
// "a\0\0b" gives {"a","","b"} and an empty payload gives none.
std::vector<std::string> split_fields(std::string_view payload) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < payload.size()) {
    const auto nul = payload.find('\0', start);
    if (nul == std::string_view::npos) {
      fields.emplace_back(payload.substr(start));
      break;
    }
    fields.emplace_back(payload.substr(start, nul - start));
    start = nul + 1;
  }
  return fields;
}

}  // namespace

// An index out of range gives 0, and so does text with no leading digits, since from_chars leaves
// value untouched on failure; "12x" gives 12.
std::int32_t Request::int_field(std::size_t index) const {
  if (index >= fields.size()) return 0;
  std::int32_t value = 0;
  const auto& text = fields[index];
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// One client connection; scripts reach it as a Peer.
class FakeTwsServer::Session final : public Peer {
 public:
  Session(tws::Socket socket, int server_version)
      : socket_(std::move(socket)), server_version_(server_version) {}

  int server_version() const override { return server_version_; }
  // The mutex keeps frames from handlers, side jobs and push from interleaving. Once the session
  // is closed or Mute, frames are dropped, and write errors are ignored.
  void send(const std::string& framed) override {
    std::lock_guard lock(write_mutex_);
    if (!closed_ && voice_ != Voice::Mute) (void)socket_.write_all(framed);
  }
  void set_voice(Voice voice) override {
    std::lock_guard lock(write_mutex_);
    voice_ = voice;
  }
  Voice voice() const override {
    std::lock_guard lock(write_mutex_);
    return voice_;
  }
  void close() override {
    std::lock_guard lock(write_mutex_);
    closed_ = true;
    // Shutting the socket down ends a read blocked in serve, which then also sees closed().
    socket_.shutdown_both();
  }
  bool closed() const override {
    std::lock_guard lock(write_mutex_);
    return closed_;
  }
  // The job starts on its own thread at once and is joined only in end.
  void run_beside(std::function<void(Peer&)> job) override {
    std::lock_guard lock(jobs_mutex_);
    jobs_.emplace_back([this, job = std::move(job)] { job(*this); });
  }
  // Closes the connection and waits for the jobs run beside the reading.
  void end() {
    // Closing first turns the jobs' later sends into no-ops. The threads are swapped out under the
    // lock and joined outside it, so a job that calls run_beside cannot deadlock the join.
    close();
    std::vector<std::thread> jobs;
    {
      std::lock_guard lock(jobs_mutex_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job.join();
  }
  const tws::Socket& socket() const { return socket_; }
  // Atomic because the reading thread sets it while handlers and jobs read it.
  std::int32_t client_id() const override { return client_id_.load(); }
  void set_client_id(std::int32_t id) { client_id_.store(id); }

 private:
  std::mutex jobs_mutex_;
  std::vector<std::thread> jobs_;
  tws::Socket socket_;
  int server_version_;
  mutable std::mutex write_mutex_;
  bool closed_ = false;
  Voice voice_ = Voice::Full;
  std::atomic<std::int32_t> client_id_{0};
};

// The bound port is read back with getsockname, so port 0 lets the system choose one. Errors carry
// errno's text. SO_REUSEADDR allows rebinding a port shortly after an earlier server used it.
tws::TwsResult<std::unique_ptr<FakeTwsServer>> FakeTwsServer::start(FakeTwsOptions options,
                                                                    std::uint16_t port) {
  const auto fail = [](std::string what) {
    return std::unexpected(tws::TwsError{
        tws::TwsErrorKind::Io, fmt::format("fake TWS: {}: {}", what, std::strerror(errno)), 0});
  };
  tws::Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return fail("socket");
  const int one = 1;
  ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail(fmt::format("bind 127.0.0.1:{}", port));
  }
  if (::listen(listener.fd(), 4) != 0) return fail("listen");
  socklen_t length = sizeof address;
  ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  std::unique_ptr<FakeTwsServer> server(
      new FakeTwsServer(std::move(options), std::move(listener), ntohs(address.sin_port)));
  // The thread gets a raw pointer; the destructor joins it before the server is freed.
  server->thread_ = std::thread([raw = server.get()] { raw->accept_loop(); });
  return server;
}

FakeTwsServer::FakeTwsServer(FakeTwsOptions options, tws::Socket listener, std::uint16_t port)
    : options_(std::move(options)), listener_(std::move(listener)), port_(port) {}

// Sets stopping_, shuts the listener and closes the current client so serve's loop and the accept
// loop both end, then joins.
FakeTwsServer::~FakeTwsServer() {
  stopping_ = true;
  listener_.shutdown_both();
  drop_client();
  if (thread_.joinable()) thread_.join();
}

std::string FakeTwsServer::address() const { return fmt::format("127.0.0.1:{}", port_); }

// A later call for the same id replaces the earlier handler.
void FakeTwsServer::on(int message_id, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[message_id] = std::move(handler);
}

void FakeTwsServer::on_start(StartHandler handler) {
  std::lock_guard lock(mutex_);
  start_handler_ = std::move(handler);
}

// The session is copied under the lock and sent to outside it, so serve can clear current_
// meanwhile. With no client, the frame is dropped.
void FakeTwsServer::push(const std::string& framed) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    session = current_;
  }
  if (session) session->send(framed);
}

void FakeTwsServer::drop_client() {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    session = current_;
  }
  if (session) session->close();
}

void FakeTwsServer::set_voice(Voice voice) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    session = current_;
  }
  if (session) session->set_voice(voice);
}

std::vector<Request> FakeTwsServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void FakeTwsServer::forget_received() {
  // gone is declared before the lock, so the old requests are freed after the lock is released.
  std::vector<Request> gone;
  std::lock_guard lock(mutex_);
  received_.swap(gone);
}

// The predicate recounts every request on each wake-up; a count of 0 is met at once.
bool FakeTwsServer::wait_for(int message_id, std::size_t count,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& r : received_) seen += r.message_id == message_id ? 1 : 0;
    return seen >= count;
  });
}

bool FakeTwsServer::wait_for_disconnect(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // clients_ > 0 keeps the state before any client connected from counting as a disconnect.
  return changed_.wait_for(lock, timeout, [&] { return current_ == nullptr && clients_ > 0; });
}

std::size_t FakeTwsServer::clients_served() const {
  std::lock_guard lock(mutex_);
  return clients_;
}

// The 100 ms poll lets stopping_ be noticed. serve runs on this thread, so a second client waits
// in the backlog until the first ends.
void FakeTwsServer::accept_loop() {
  while (!stopping_) {
    pollfd pfd{listener_.fd(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 100);
    if (ready <= 0 || stopping_) continue;
    tws::Socket client(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) continue;
    // Answers go out as several small messages; as TWS, send each at once
    // rather than waiting on the client's delayed acknowledgement.
    const int one = 1;
    ::setsockopt(client.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    serve(std::move(client));
  }
}

// Waiters are notified after the lock is released.
void FakeTwsServer::record(Request request) {
  {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(request));
  }
  changed_.notify_all();
}

// Handlers are copied under the lock and called outside it, so a handler may call on or push. In
// TimeChecksOnly, only reqCurrentTime gets the fake clock and everything else, start included,
// goes unanswered. Otherwise, an unhandled time check gets the fake clock and other unhandled
// messages are ignored.
void FakeTwsServer::dispatch(const Request& request, Peer& peer) {
  std::optional<Handler> handler;
  std::optional<StartHandler> start;
  {
    std::lock_guard lock(mutex_);
    if (request.message_id == tws::out::kStartApi) {
      start = start_handler_;
    } else if (auto found = handlers_.find(request.message_id); found != handlers_.end()) {
      handler = found->second;
    }
  }
  const bool time_check = request.message_id == tws::out::kReqCurrentTime;
  if (peer.voice() == Voice::TimeChecksOnly) {
    if (time_check) peer.send(write::current_time(kFakeClock));
  } else if (request.message_id == tws::out::kStartApi) {
    if (start)
      (*start)(request, peer);
    else
      send_default_start(options_, peer);
  } else if (handler) {
    (*handler)(request, peer);
  } else if (time_check) {
    peer.send(write::current_time(kFakeClock));
  }
}

void FakeTwsServer::serve(tws::Socket client) {
  auto session = std::make_shared<Session>(std::move(client), options_.server_version);
  const auto& socket = session->socket();
  // The client's opening: "API\0" and the framed range of versions it speaks.
  std::string opening;
  char buffer[4096];
  tws::FrameSplitter splitter;
  bool greeted = false;
  {
    std::lock_guard lock(mutex_);
    current_ = session;
  }
  // With a partial read, the opening and the frame splitter keep bytes across reads.
  while (!stopping_ && !session->closed()) {
    auto got = socket.read_some(buffer, sizeof buffer, std::chrono::milliseconds(100));
    if (!got) {
      if (got.error().kind == tws::TwsErrorKind::Timeout) continue;
      break;
    }
    if (*got == 0) break;
    std::string_view bytes(buffer, *got);
    if (!greeted) {
      opening.append(bytes);
      // Waits until the four opening bytes have arrived.
      if (opening.size() < 4) continue;
      if (opening.compare(0, 4, std::string("API\0", 4)) != 0) break;
      bytes = std::string_view(opening).substr(4);
      splitter.feed(bytes);
      auto versions = splitter.next();
      // While the version frame is incomplete, its bytes stay in the splitter. The opening is cut
      // back to its prefix so the next round feeds only the new bytes and still passes the check.
      if (!versions || !*versions) {
        opening.clear();
        opening.append("API\0", 4);
        continue;
      }
      // A set greeting_reply is sent in place of the hello, and the client is hung up on without
      // being counted.
      if (options_.greeting_reply) {
        session->send(*options_.greeting_reply);
        break;
      }
      greeted = true;
      {
        std::lock_guard lock(mutex_);
        ++clients_;
      }
      session->send(write::server_hello(options_.server_version, options_.connection_time));
    } else {
      splitter.feed(bytes);
    }
    // Bytes after the greeting in the same read may already hold requests, so the splitter is
    // drained each time.
    while (true) {
      auto frame = splitter.next();
      if (!frame || !*frame) break;
      Request request;
      request.payload = **frame;
      request.fields = split_fields(request.payload);
      request.message_id = request.int_field(0);
      // The request is recorded before dispatch so wait_for sees it even if a handler blocks. The
      // client id from StartApi's field 2 is stored before its start handler runs.
      record(request);
      if (request.message_id == tws::out::kStartApi) session->set_client_id(request.int_field(2));
      dispatch(request, *session);
    }
  }
  // current_ is cleared only if no other session took its place, then waiters for the disconnect
  // are woken.
  session->end();
  {
    std::lock_guard lock(mutex_);
    if (current_ == session) current_.reset();
  }
  changed_.notify_all();
}

// Sends the next valid order id first, then the managed accounts list as given in the options.
void send_default_start(const FakeTwsOptions& options, Peer& peer) {
  peer.send(write::next_valid_id(options.next_valid_id));
  peer.send(write::managed_accounts(options.managed_accounts));
}

}  // namespace quendrix::testing::fake_tws
