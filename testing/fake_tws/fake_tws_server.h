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
#include <vector>

#include "tws/socket.h"
#include "tws/tws_error.h"

namespace quendrix::testing::fake_tws {

// One request the client sent, as fields.
struct Request {
  int message_id = 0;
  std::vector<std::string> fields;  // every field, the message id first
  std::string payload;              // the frame's bytes without the length

  // Field `index` read as an integer (0 when absent or not a number).
  std::int32_t int_field(std::size_t index) const;
};

// What a connection still says: everything; only the answers to
// reqCurrentTime (a TWS quiet but alive); or nothing at all while requests
// are still read and the socket stays open (a half-open link).
enum class Voice { Full, TimeChecksOnly, Mute };

// The connected client, as scripts see it.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual int server_version() const = 0;
  virtual void send(const std::string& framed) = 0;
  // Closes the connection; the client sees the end of the stream.
  virtual void close() = 0;
  // True once the connection is closed, by a script or the server stopping.
  virtual bool closed() const = 0;
  // Runs `job` on a thread of its own while the fake goes on reading
  // requests; the session joins it when it ends, so a job stops once
  // closed() is true.
  virtual void run_beside(std::function<void(Peer&)> job) = 0;
  // From now on this connection says only what `voice` allows.
  virtual void set_voice(Voice voice) = 0;
  virtual Voice voice() const = 0;
  // The client id the client's startApi named (0 before it): the fake's
  // orders are that client's, as the orders a client placed are in TWS.
  virtual std::int32_t client_id() const = 0;
};

struct FakeTwsOptions {
  int server_version = 176;
  std::string connection_time = "20261215 09:30:00 EST";
  std::int64_t next_valid_id = 1;
  std::string managed_accounts = "DU1234567";
  // When set, the client's greeting is answered with exactly these bytes in
  // place of the server hello, and the connection is then closed: an empty
  // text hangs up at once, part of a hello cuts the handshake short.
  std::optional<std::string> greeting_reply = std::nullopt;
};

// A TWS stand-in on 127.0.0.1: does the real handshake at the chosen server
// version, answers requests from a script, records what the client sent.
// Serves one client at a time, one after the other.
class FakeTwsServer {
 public:
  using Handler = std::function<void(const Request&, Peer&)>;
  using StartHandler = std::function<void(const Request&, Peer&)>;

  // Listens on 127.0.0.1:`port`; 0 picks a free port.
  static tws::TwsResult<std::unique_ptr<FakeTwsServer>> start(FakeTwsOptions options,
                                                              std::uint16_t port = 0);
  ~FakeTwsServer();
  FakeTwsServer(const FakeTwsServer&) = delete;
  FakeTwsServer& operator=(const FakeTwsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const;
  const FakeTwsOptions& options() const { return options_; }

  // Answers requests with this message id. Set handlers before a client
  // connects. Without one, reqCurrentTime is answered, as TWS always does.
  void on(int message_id, Handler handler);
  // Replaces what happens at startApi (by default: nextValidId, then
  // managedAccounts).
  void on_start(StartHandler handler);

  // Sends to the connected client, if any.
  void push(const std::string& framed);
  // Closes the connection to the current client.
  void drop_client();
  // Sets what the current client's connection still says.
  void set_voice(Voice voice);

  // What clients sent after the handshake, in order (startApi included).
  std::vector<Request> received() const;
  // Lets go of what was received so far, so long runs measure only the client.
  void forget_received();
  // Waits until `count` requests with this id have arrived.
  bool wait_for(int message_id, std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until the current client has gone away.
  bool wait_for_disconnect(std::chrono::milliseconds timeout) const;
  // Number of clients that completed the version exchange.
  std::size_t clients_served() const;

 private:
  class Session;
  FakeTwsServer(FakeTwsOptions options, tws::Socket listener, std::uint16_t port);
  void accept_loop();
  void serve(tws::Socket client);
  void record(Request request);
  void dispatch(const Request& request, Peer& peer);

  FakeTwsOptions options_;
  tws::Socket listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<int, Handler> handlers_;
  std::optional<StartHandler> start_handler_;
  std::vector<Request> received_;
  std::shared_ptr<Session> current_;
  std::size_t clients_ = 0;
};

// Sends the start-up messages TWS sends after startApi.
void send_default_start(const FakeTwsOptions& options, Peer& peer);

}  // namespace quendrix::testing::fake_tws
