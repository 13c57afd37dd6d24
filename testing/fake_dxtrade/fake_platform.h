#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_dxtrade/fake_response.h"
#include "fake_dxtrade/push_step.h"
#include "fake_dxtrade/recorded_request.h"

namespace quendrix::testing {

using RouteHandler = std::function<FakeResponse(const RecordedRequest&)>;
// Looks at a push channel handshake: nullopt accepts it, an answer refuses it.
using PushGate = std::function<std::optional<FakeResponse>(const RecordedRequest&)>;

inline constexpr const char* kPushPath = "/client/connector";

// A platform that pings its push clients every `ping_every` and drops one
// (its socket closed, no close frame) once a ping has gone unanswered for
// `drop_after`. Not to be combined with steps written below the WebSocket
// framing (Raw, Flood, Trickle, InvalidUtf8, CutMessage).
struct PushKeepalive {
  std::chrono::milliseconds ping_every{1'000};
  std::chrono::milliseconds drop_after{10'000};
};

struct FakePlatformOptions {
  bool tls = false;
  // 0 picks a free port.
  std::uint16_t port = 0;
  // TLS: the names the server certificate is issued for (DNS names or IP
  // addresses), signed by a CA made for this server.
  std::vector<std::string> certificate_names = {"127.0.0.1", "localhost"};
};

// A fake dxTrade platform on 127.0.0.1: HTTP routes that tests register, the
// push channel at /client/connector, and a record of every request. Runs on a
// thread of its own from construction until destruction; every member may be
// called from any thread, route handlers included (they run on the server's
// thread, so they must not wait for the server).
class FakePlatform {
 public:
  explicit FakePlatform(FakePlatformOptions options = {});
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;
  ~FakePlatform();

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string base_url() const;
  // TLS: the CA that signed the server certificate (PEM); empty otherwise.
  const std::string& ca_pem() const;

  // Answers `method` requests for `path` (the target before '?'); a later
  // registration for the same pair replaces the earlier one. Unrouted
  // requests get 404.
  void route(std::string method, std::string path, RouteHandler handler);

  // Played from the start on every push connection opened from now on.
  void set_push_script(std::vector<PushStep> steps);
  void set_push_gate(PushGate gate);
  // Push connections opened from now on never read what the client sends, as
  // a peer behind a dead link: its pings go unanswered, its close unseen.
  void set_push_deaf(bool deaf);
  // Push connections opened from now on are pinged as `keepalive` says.
  void set_push_keepalive(PushKeepalive keepalive);
  // Played on every push connection open now, after what it still has to play.
  void push(PushStep step);

  // Every request so far (push handshakes included) in arrival order.
  std::vector<RecordedRequest> requests() const;
  void clear_requests();
  // Waits until at least `count` requests have been recorded.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  // What clients sent on push connections: text and binary payloads.
  std::vector<std::string> push_messages_received() const;
  // Close frames received from clients: their code, absent when none.
  std::vector<std::optional<std::uint16_t>> push_closes_received() const;
  std::size_t open_push_connections() const;
  // Push clients dropped so far for leaving a ping unanswered.
  std::size_t push_keepalive_drops() const;
  bool wait_for_push_connections(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_for_push_closes(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrix::testing
