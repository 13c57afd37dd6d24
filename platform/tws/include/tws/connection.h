#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tws/client.h"
#include "tws/frame_splitter.h"
#include "tws/incoming.h"
#include "tws/link_watch.h"
#include "tws/read_turn.h"
#include "tws/session_ids.h"
#include "tws/socket.h"
#include "tws/stream.h"

namespace quendrix::tws::detail {

// How a registered stream looks at each message: it pushes what it wants
// into its mailbox and ends the mailbox when its answer is complete.
using Offer = std::function<void(const Incoming&)>;

// The session: the socket, the reader thread and the routing of what TWS
// sends to the streams waiting for it. Streams hold it through shared
// handles; only the Client's destructor shuts it down.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static TwsResult<std::shared_ptr<Connection>> open(std::string_view address,
                                                     std::int32_t client_id,
                                                     const ConnectOptions& options);
  ~Connection();

  int server_version() const { return server_version_; }
  bool is_open() const { return !closed_.load(); }
  std::string connection_time() const { return connection_time_; }
  // Order and request ids, never one number for both.
  SessionIds& ids() { return ids_; }

  // Writes one framed request under the write lock, both within the write
  // time-out. A request cut off half-way ends the session: what TWS would
  // read next could not be trusted.
  TwsResult<void> send(std::string_view framed);

  // Writes reqCurrentTime and gives its number among the session's time
  // checks. Numbered under the write lock once written, so the numbers follow
  // the order on the wire and a check that never went out is not waited for.
  TwsResult<std::uint64_t> send_time_check();

  // Registers a stream, then writes its request (when given). The stream
  // sends `cancel` when dropped while the session is open, then calls
  // `after_drop` with whether TWS had marked the answer complete.
  template <class T>
  TwsResult<Stream<T>> open_stream(std::function<void(const Incoming&, Mailbox<T>&)> offer,
                                   std::optional<std::string> request,
                                   std::optional<std::string> cancel,
                                   std::function<void(bool finished)> after_drop = nullptr);

  // The one positions read allowed at a time.
  ReadTurn& positions_turn() { return positions_turn_; }

  // Sends reqManagedAccts and waits for the next managedAccounts text.
  TwsResult<std::optional<std::string>> request_managed_accounts(std::chrono::milliseconds wait);

  // Ends the session: shuts the socket down, joins the reader and ends every
  // stream with Closed. Safe to call more than once.
  void shutdown();

 private:
  struct Registration {
    Offer offer;
    std::shared_ptr<MailboxBase> mailbox;
  };

  Connection() = default;
  TwsResult<void> handshake(std::int32_t client_id, const ConnectOptions& options,
                            std::chrono::steady_clock::time_point deadline);
  TwsResult<std::string> read_frame_until(std::chrono::steady_clock::time_point deadline);
  TwsResult<void> await_next_valid_id(std::chrono::milliseconds wait);
  TwsResult<void> send(std::string_view framed, const std::function<void()>& once_written);
  void start_reader();
  void reader_loop();
  // Reads and handles what TWS sends until the session ends; gives why.
  StreamEnd read_until_end();
  // Nothing came within the watch's wait: asks for TWS's time once the link
  // has been quiet for its spell; gives why the session ends once even that
  // went unanswered.
  std::optional<StreamEnd> check_link(LinkWatch& watch);
  void handle(std::string_view payload);
  void route(const Incoming& message);
  void note_session_message(const Incoming& message);
  void note_next_valid_id(const Incoming& message);
  void end_session(StreamEnd why);
  std::uint64_t add(Registration registration);
  void remove(std::uint64_t token);

  Socket socket_;
  FrameSplitter splitter_;
  int server_version_ = 0;
  std::string connection_time_;
  SessionIds ids_;
  std::atomic<bool> closed_{false};
  std::timed_mutex write_mutex_;
  std::chrono::milliseconds write_timeout_{5'000};
  std::chrono::milliseconds quiet_spell_{20'000};
  std::chrono::milliseconds answer_wait_{15'000};
  std::thread reader_;

  ReadTurn positions_turn_;

  std::mutex routes_mutex_;
  std::map<std::uint64_t, Registration> routes_;
  std::optional<StreamEnd> routes_end_;
  std::uint64_t next_token_ = 1;

  // Session state the reader fills: nextValidId, managed accounts, the end.
  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  bool next_valid_id_seen_ = false;
  // Why the first nextValidId TWS sent cannot be used, when it cannot.
  std::optional<std::string> unusable_next_valid_id_;
  std::uint64_t managed_accounts_count_ = 0;
  std::string managed_accounts_;
  std::optional<StreamEnd> end_;
  std::optional<ErrorNotice> last_session_error_;
};

template <class T>
TwsResult<Stream<T>> Connection::open_stream(
    std::function<void(const Incoming&, Mailbox<T>&)> offer, std::optional<std::string> request,
    std::optional<std::string> cancel, std::function<void(bool)> after_drop) {
  auto mailbox = std::make_shared<Mailbox<T>>();
  const auto token = add(Registration{
      [offer = std::move(offer), box = mailbox.get()](const Incoming& m) { offer(m, *box); },
      mailbox});
  std::weak_ptr<Connection> weak = weak_from_this();
  auto on_drop = [weak, token, cancel = std::move(cancel), after_drop = std::move(after_drop),
                  box = mailbox.get()] {
    if (auto self = weak.lock()) {
      self->remove(token);
      if (cancel && self->is_open()) (void)self->send(*cancel);
      if (after_drop) after_drop(box->finished());
    }
  };
  Stream<T> stream(mailbox, std::move(on_drop));
  if (request) {
    if (auto sent = send(*request); !sent) return std::unexpected(sent.error());
  }
  return stream;
}

}  // namespace quendrix::tws::detail
