/*
 * Opens a TCP session to TWS and runs the API handshake on the calling thread. The handshake sends
 * the supported version range, reads one framed reply carrying the server version and connection
 * time, and sends the start-API request. It then starts a single reader thread and waits until
 * that thread reports a usable nextValidId, an unusable one, or the end of the session. From then
 * on the reader splits frames, decodes them, records session facts under state_mutex_ (signalled
 * through state_changed_) and offers each message to every registered route under routes_mutex_,
 * while senders take write_mutex_ in turn. While the link is quiet, LinkWatch has the reader send
 * a time check and end the session if nothing comes back. end_session can be reached both from the
 * reader's exit and from shutdown, and end_ and routes_end_ keep the first reason given.
 */
#include "tws/connection.h"

#include <fmt/format.h>

#include <limits>

#include "expected/try.h"
#include "tws/error_notice.h"
#include "tws/message_ids.h"
#include "tws/requests.h"
#include "tws/server_versions.h"
#include "tws/wire_format.h"

namespace quendrix::tws::detail {

namespace {

// Size of the reader thread's receive buffer; the handshake reads through a separate 4096-byte
// stack buffer.
constexpr std::size_t kReadChunk = 64 * 1024;

TwsError handshake_error(std::string message) {
  return TwsError{TwsErrorKind::Handshake, std::move(message), 0};
}

// The wording the adapter's hints look for when TWS drops us while we
// connect (a duplicate client id, API connections refused, ...).
TwsError reset_during_handshake(const std::optional<ErrorNotice>& notice, std::string_view detail) {
  // Builds the handshake failure text from the optional socket detail and TWS notice, e.g. a
  // detail of "Broken pipe" and no notice gives "connection reset by TWS during the handshake
  // (Broken pipe)".
  std::string text = "connection reset by TWS during the handshake";
  if (!detail.empty()) text += fmt::format(" ({})", detail);
  if (notice) text += fmt::format(": TWS error {}: {}", notice->code, notice->message);
  return handshake_error(std::move(text));
}

// A deadline already passed clamps to zero rather than a negative wait, so the read polls once and
// reports a timeout.
std::chrono::milliseconds left_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? std::chrono::milliseconds(0) : left;
}

}  // namespace

TwsResult<std::shared_ptr<Connection>> Connection::open(std::string_view address,
                                                        std::int32_t client_id,
                                                        const ConnectOptions& options) {
  Socket socket = QUENDRIX_TRY(connect_tcp(address, options.connect_timeout));
  std::shared_ptr<Connection> connection(new Connection());
  // The timeouts must be stored before handshake runs, because the handshake starts the reader
  // thread and that thread builds its LinkWatch from quiet_spell_ and answer_wait_.
  connection->socket_ = std::move(socket);
  connection->write_timeout_ = options.write_timeout;
  connection->quiet_spell_ = options.quiet_spell;
  connection->answer_wait_ = options.answer_wait;
  // This deadline bounds only the wait for the handshake reply; the nextValidId wait has its own
  // timeout from options.
  const auto deadline = std::chrono::steady_clock::now() + options.handshake_timeout;
  if (auto done = connection->handshake(client_id, options, deadline); !done) {
    // shutdown closes the socket and joins the reader if the handshake got far enough to start it,
    // so a failed open leaves no thread behind.
    connection->shutdown();
    return std::unexpected(done.error());
  }
  return connection;
}

Connection::~Connection() { shutdown(); }

// Checks the splitter before each socket read, because an earlier read may already hold a whole
// frame; any bytes after the returned frame stay in splitter_ for the reader thread.
TwsResult<std::string> Connection::read_frame_until(
    std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  while (true) {
    auto frame = splitter_.next();
    if (!frame) return std::unexpected(frame.error());
    if (*frame) return std::move(**frame);
    auto got = socket_.read_some(buffer, sizeof buffer, left_until(deadline));
    if (!got) {
      // A timeout keeps the Timeout kind so callers can tell a slow TWS from a dropped one; any
      // other socket error, and a zero-byte read (end of stream), become a handshake reset.
      if (got.error().kind == TwsErrorKind::Timeout) {
        return std::unexpected(
            TwsError{TwsErrorKind::Timeout, "TWS did not answer the API handshake in time", 0});
      }
      return std::unexpected(reset_during_handshake(std::nullopt, got.error().message));
    }
    if (*got == 0) return std::unexpected(reset_during_handshake(std::nullopt, ""));
    splitter_.feed(std::string_view(buffer, *got));
  }
}

TwsResult<void> Connection::handshake(std::int32_t client_id, const ConnectOptions& options,
                                      std::chrono::steady_clock::time_point deadline) {
  // No deadline applies to this write; the handshake deadline only starts to matter at the reply
  // read.
  if (auto sent = socket_.write_all(request::handshake(kMinServerVersion, kMaxServerVersion));
      !sent) {
    return std::unexpected(reset_during_handshake(std::nullopt, sent.error().message));
  }
  const std::string reply = QUENDRIX_TRY(read_frame_until(deadline));
  FieldReader fields(reply);
  const auto version = fields.int32();
  auto time = fields.text();
  // Both fields must read; a reply that is a frame but not a version and time fails here without
  // touching the session state.
  if (!version || !time) {
    return std::unexpected(
        handshake_error("TWS answered the API handshake with something unreadable"));
  }
  // A server outside kMinServerVersion..kMaxServerVersion is refused because decoders gate fields
  // on server_version_.
  if (*version < kMinServerVersion || *version > kMaxServerVersion) {
    return std::unexpected(handshake_error(
        fmt::format("TWS answered with server version {}; this client speaks {} to {}", *version,
                    kMinServerVersion, kMaxServerVersion)));
  }
  server_version_ = *version;
  connection_time_ = std::move(*time);
  const std::string start = QUENDRIX_TRY(request::start_api(client_id));
  if (auto sent = socket_.write_all(start); !sent) {
    return std::unexpected(reset_during_handshake(std::nullopt, sent.error().message));
  }
  // The reader starts only after the handshake's last socket read, so the two threads never use
  // splitter_ at once, and it must run before the wait because nextValidId reaches this thread
  // only through the reader's handle.
  start_reader();
  return await_next_valid_id(options.next_valid_id_timeout);
}

// Waits on state_changed_ for the reader's verdict; the checks after the wait run in a fixed
// order, so a nextValidId that was seen wins even if the session has also ended.
TwsResult<void> Connection::await_next_valid_id(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_mutex_);
  state_changed_.wait_for(lock, wait, [&] {
    return next_valid_id_seen_ || unusable_next_valid_id_ || end_.has_value();
  });
  if (next_valid_id_seen_) return {};
  if (unusable_next_valid_id_) return std::unexpected(handshake_error(*unusable_next_valid_id_));
  if (end_) return std::unexpected(reset_during_handshake(last_session_error_, ""));
  // On plain timeout, e.g. a wait of 2000 ms gives "TWS sent no next valid order id within 2000
  // ms", with the last session error appended if one was kept.
  std::string text = fmt::format("TWS sent no next valid order id within {} ms", wait.count());
  if (last_session_error_) {
    text +=
        fmt::format(": TWS error {}: {}", last_session_error_->code, last_session_error_->message);
  }
  return std::unexpected(handshake_error(std::move(text)));
}

void Connection::start_reader() {
  // The thread captures this; the destructor's shutdown joins it, so the thread never outlives the
  // Connection unless shutdown ran on the reader thread itself.
  reader_ = std::thread([this] { reader_loop(); });
}

void Connection::reader_loop() {
  // An exception from decoding or routing is turned into a Closed end, so the session still ends
  // and waiters are woken instead of the thread dying silently.
  StreamEnd why{StreamEnd::Reason::Closed, "connection closed by TWS"};
  try {
    why = read_until_end();
  } catch (const std::exception& e) {
    why = StreamEnd{StreamEnd::Reason::Closed, fmt::format("TWS reader failed: {}", e.what())};
  }
  // Nothing reads the socket any more (after a frame that cannot be trusted,
  // or a link found dead): hang up, so TWS sees the session end too.
  socket_.shutdown_both();
  end_session(std::move(why));
}

// Loops until the stream ends and returns why; each socket read is bounded by the LinkWatch
// deadline, so a timeout is how a due link check gets its turn.
StreamEnd Connection::read_until_end() {
  using Clock = std::chrono::steady_clock;
  // Silence is counted from the moment the reader starts, not from the last handshake byte.
  LinkWatch watch(quiet_spell_, answer_wait_, Clock::now());
  // Frames that came with the handshake reply are handled first.
  std::string buffer(kReadChunk, '\0');
  while (true) {
    auto frame = splitter_.next();
    if (!frame) return StreamEnd{StreamEnd::Reason::Closed, frame.error().message};
    if (*frame) {
      handle(**frame);
      continue;
    }
    auto got = socket_.read_some(buffer.data(), buffer.size(), watch.wait(Clock::now()));
    // A timeout while the session is still open means the link deadline came; once closed_ is set,
    // a timeout falls through and reports the client shutdown instead.
    if (!got && got.error().kind == TwsErrorKind::Timeout && !closed_) {
      if (auto dead = check_link(watch)) return std::move(*dead);
      continue;
    }
    if (!got) {
      return StreamEnd{StreamEnd::Reason::Closed,
                       closed_ ? "TWS client shut down" : got.error().message};
    }
    if (*got == 0) {
      return StreamEnd{StreamEnd::Reason::Closed,
                       closed_ ? "TWS client shut down" : "connection closed by TWS"};
    }
    // Any bytes at all count as hearing from TWS and clear a pending time check, whether or not
    // they complete a frame.
    watch.heard(Clock::now());
    splitter_.feed(std::string_view(buffer.data(), *got));
  }
}

// Returns an end only when a time check was already sent and its answer wait ran out; otherwise it
// sends the check when due, or does nothing before then.
std::optional<StreamEnd> Connection::check_link(LinkWatch& watch) {
  const auto now = std::chrono::steady_clock::now();
  // Before the deadline nothing happens, which covers a read timeout that woke slightly early.
  if (!watch.due(now)) return std::nullopt;
  if (watch.asked()) {
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(watch.silence(now));
    return StreamEnd{StreamEnd::Reason::Closed,
                     fmt::format("TWS sent nothing for {} ms, not even the answer to a time check",
                                 silence.count())};
  }
  // Written or not, the check gets its answer wait: a TWS that cannot be
  // written to answers nothing either.
  (void)send_time_check();
  watch.ask(std::chrono::steady_clock::now());
  return std::nullopt;
}

// Session facts are recorded before routes see the message, so a route reacting to a message
// already finds nextValidId, managed accounts and the session error updated.
void Connection::handle(std::string_view payload) {
  const Incoming message = decode_message(payload, server_version_);
  note_session_message(message);
  positions_turn_.note(message);
  route(message);
}

// The first nextValidId either seeds the order ids or, when no order id can
// come of it, ends the wait for it with what TWS sent. A later one that is
// past the 32-bit ids leaves no more to hand out.
void Connection::note_next_valid_id(const Incoming& message) {
  // Only a decoded NextValidId, or an Undecodable whose message id was nextValidId, is of
  // interest; every other message returns before the lock.
  const auto* id = std::get_if<NextValidId>(&message);
  const auto* unreadable = std::get_if<Undecodable>(&message);
  if (unreadable && unreadable->message_id != in::kNextValidId) unreadable = nullptr;
  if (!id && !unreadable) return;
  {
    std::lock_guard lock(state_mutex_);
    // The id fits only if it lies inside the 32-bit signed range; an Undecodable never fits.
    const bool fits = id && id->order_id >= std::numeric_limits<std::int32_t>::min() &&
                      id->order_id <= std::numeric_limits<std::int32_t>::max();
    // After the first usable id, every later readable id goes to ids_ whatever its size, and later
    // unreadable ones change nothing.
    if (next_valid_id_seen_ || fits) {
      if (id) ids_.next_valid_id(id->order_id);
      next_valid_id_seen_ = true;
    } else if (!unusable_next_valid_id_) {
      unusable_next_valid_id_ =
          id ? fmt::format("TWS sent next valid order id {}, which is no 32-bit order id",
                           id->order_id)
             : fmt::format("TWS sent a next valid order id that cannot be read ({})",
                           unreadable->reason);
    }
  }
  // Notified after the lock is released, so woken waiters can take state_mutex_ at once.
  state_changed_.notify_all();
}

void Connection::note_session_message(const Incoming& message) {
  note_next_valid_id(message);
  if (const auto* accounts = std::get_if<ManagedAccounts>(&message)) {
    {
      std::lock_guard lock(state_mutex_);
      managed_accounts_ = accounts->accounts;
      // The counter moves on every reply, so request_managed_accounts sees an answer even when the
      // account text is the same as before.
      ++managed_accounts_count_;
    }
    state_changed_.notify_all();
  } else if (const auto* notice = std::get_if<ErrorNotice>(&message)) {
    // Only notices with id -1 and a non-informational code are kept, and each one replaces the
    // last; the handshake error texts append it.
    if (notice->id == -1 && !is_informational_code(notice->code)) {
      std::lock_guard lock(state_mutex_);
      last_session_error_ = *notice;
    }
  }
}

void Connection::route(const Incoming& message) {
  std::lock_guard lock(routes_mutex_);
  // Every registration is offered every message and decides for itself; holding routes_mutex_ here
  // makes add and remove wait until the message has been offered to all.
  for (auto& [token, registration] : routes_) registration.offer(message);
}

void Connection::end_session(StreamEnd why) {
  // Set before anything else, so the reader's next failing read reports the client shutdown rather
  // than a socket error.
  closed_ = true;
  {
    std::lock_guard lock(state_mutex_);
    // Only the first reason is kept, so a reader end followed by shutdown keeps the reader's
    // reason for waiters.
    if (!end_) end_ = why;
  }
  state_changed_.notify_all();
  positions_turn_.close();
  std::lock_guard lock(routes_mutex_);
  if (!routes_end_) routes_end_ = why;
  // Every current mailbox is ended, under the same lock add takes.
  for (auto& [token, registration] : routes_) registration.mailbox->end(why);
}

std::uint64_t Connection::add(Registration registration) {
  // Under the routes lock, so a stream opened while the session ends is
  // either ended here or by end_session, never missed by both.
  std::lock_guard lock(routes_mutex_);
  // A route added after the end is ended at once but is still stored and given a token, so the
  // caller's later remove works the same either way.
  if (routes_end_) registration.mailbox->end(*routes_end_);
  const auto token = next_token_++;
  routes_.emplace(token, std::move(registration));
  return token;
}

void Connection::remove(std::uint64_t token) {
  std::lock_guard lock(routes_mutex_);
  routes_.erase(token);
}

TwsResult<void> Connection::send(std::string_view framed) { return send(framed, nullptr); }

TwsResult<std::uint64_t> Connection::send_time_check() {
  const std::string request = QUENDRIX_TRY(request::current_time());
  std::uint64_t number = 0;
  // The marker number is taken inside send, still under the write lock and only once the bytes are
  // written, so marker numbers follow the order of writes; on failure the error is returned and no
  // number is taken.
  QUENDRIX_TRY(send(request, [&] { number = positions_turn_.marker_sent(); }));
  return number;
}

TwsResult<void> Connection::send(std::string_view framed,
                                 const std::function<void()>& once_written) {
  // A closed session refuses writes before taking any lock.
  if (!is_open()) {
    return std::unexpected(TwsError{TwsErrorKind::Closed, "the TWS session is closed", 0});
  }
  const auto deadline = std::chrono::steady_clock::now() + write_timeout_;
  const auto not_reading = [&](std::string_view what) {
    return std::unexpected(TwsError{TwsErrorKind::Timeout,
                                    fmt::format("TWS is not reading: the request {} within {} ms",
                                                what, write_timeout_.count()),
                                    0});
  };
  // The write lock is taken with the same deadline as the write, so a request queued behind a
  // blocked writer fails with a timeout instead of hanging.
  std::unique_lock lock(write_mutex_, deadline);
  if (!lock.owns_lock()) return not_reading("waited for earlier ones to be written");
  std::size_t written = 0;
  // written reports how many bytes went out even when the write fails, which decides below whether
  // the stream is still aligned on frame boundaries.
  auto sent = socket_.write_all_until(framed, deadline, written);
  if (sent) {
    if (once_written) once_written();
    return {};
  }
  if (written > 0) {
    // Half a request is on its way: whatever followed would be read as its rest.
    socket_.shutdown_both();
  }
  // A timeout is reworded as TWS not reading; other socket errors are passed on as they are.
  if (sent.error().kind == TwsErrorKind::Timeout) return not_reading("could not be written");
  return sent;
}

TwsResult<std::optional<std::string>> Connection::request_managed_accounts(
    std::chrono::milliseconds wait) {
  // The count is taken before the request is sent, so a reply that arrives before the wait starts
  // is still seen as new.
  std::uint64_t seen = 0;
  {
    std::lock_guard lock(state_mutex_);
    seen = managed_accounts_count_;
  }
  const std::string accounts_request = QUENDRIX_TRY(request::managed_accounts());
  QUENDRIX_TRY(send(accounts_request));
  std::unique_lock lock(state_mutex_);
  // Wakes on a new managed-accounts reply or the session end; a timeout yields an empty optional
  // rather than an error.
  state_changed_.wait_for(lock, wait,
                          [&] { return managed_accounts_count_ != seen || end_.has_value(); });
  if (managed_accounts_count_ != seen) return std::optional<std::string>(managed_accounts_);
  if (end_) return std::unexpected(TwsError{TwsErrorKind::Closed, end_->text, 0});
  return std::optional<std::string>{};
}

void Connection::shutdown() {
  // closed_ comes first so the reader, woken by the socket shutdown, reports the client shutdown
  // rather than a read failure.
  closed_ = true;
  socket_.shutdown_both();
  if (reader_.joinable()) {
    // Called on the reader thread itself, joining would wait on its own thread, so the thread is
    // detached instead.
    if (reader_.get_id() == std::this_thread::get_id()) {
      reader_.detach();
    } else {
      reader_.join();
    }
  }
  // The reader may already have ended the session; end_session keeps its earlier reason.
  end_session(StreamEnd{StreamEnd::Reason::Closed, "TWS client shut down"});
}

}  // namespace quendrix::tws::detail
