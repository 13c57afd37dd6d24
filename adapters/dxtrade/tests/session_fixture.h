/*
 * Shared fixtures for dxTrade session tests. FakeDxTrade runs a fake platform with the dxTrade
 * routes and can build a DxTradeBroker as a connect would leave it, using fixed CSRF, tracking id
 * and session-cookie values. Connecting wraps a FakeDxTrade with credentials saved in a memory
 * store, a config pointing at the fake, and shortened waits, then runs connect_dxtrade. The
 * remaining helpers read back what the fake platform recorded: requests to one path, the sequence
 * of requests, and the order of header names on the wire.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/credentials.h"
#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/connect_dxtrade.h"
#include "dxtrade/session/agent_settings.h"
#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/fake_platform.h"
#include "http/http_header.h"
#include "memory_store.h"

namespace quendrix::dxtrade::testing {

using quendrix::testing::DxTradeFake;
using quendrix::testing::DxTradeFakeSetup;
using quendrix::testing::FakePlatform;
using quendrix::testing::FakePlatformOptions;
using quendrix::testing::FakeResponse;
using quendrix::testing::RecordedRequest;

// The REST headers of a session, in their order.
inline const std::vector<std::string> kRestHeaderNames = {"Content-Type",
                                                          "Accept",
                                                          "Accept-Language",
                                                          "Accept-Encoding",
                                                          "X-Requested-With",
                                                          "X-CSRF-Token",
                                                          "X-Atmosphere-tracking-id",
                                                          "Sec-CH-UA",
                                                          "Sec-CH-UA-Mobile",
                                                          "Sec-CH-UA-Platform",
                                                          "Sec-Fetch-Dest",
                                                          "Sec-Fetch-Mode",
                                                          "Sec-Fetch-Site",
                                                          "Origin",
                                                          "Referer",
                                                          "Cookie"};

// Fixed values carried by every broker the fixture builds, so tests can look for them in the
// recorded requests.
inline constexpr const char* kTrackingId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
inline constexpr const char* kCsrf = "csrf-7f3a9c1e";
inline constexpr const char* kSessionCookie = "auth-0ff1ce-5e55";

// A fake platform, plain or TLS, with the dxTrade routes on it.
struct FakeDxTrade {
  explicit FakeDxTrade(bool tls, DxTradeFakeSetup setup = {})
      : FakeDxTrade(FakePlatformOptions{.tls = tls}, std::move(setup)) {}
  // The platform must be declared before the fake: members initialise in declaration order, and
  // the fake is built from the already constructed platform.
  FakeDxTrade(FakePlatformOptions options, DxTradeFakeSetup setup)
      : platform(std::move(options)), fake(platform, std::move(setup)) {}

  // A session as a connect would leave it, without the connect: `account`
  // current, a paper account listed beside PAPER-1 and PAPER-2; none current
  // when absent. `trading` is its account, which tests feed pushes to.
  std::shared_ptr<DxTradeBroker> broker(std::optional<std::string> account = "PAPER-1",
                                        bool debug_traces = false) {
    // Each call replaces `trading`, so pushes must go to the account of the most recently built
    // broker.
    trading = std::make_shared<TradingAccount>(state_with_current(std::move(account)), false);
    return std::make_shared<DxTradeBroker>(
        SessionFields{platform.base_url(), kCsrf, kTrackingId,
                      http::Agent(session_agent_settings(platform.ca_pem())), session_jar(),
                      trading, debug_traces});
  }

  // The session cookie the login set.
  CookieJar session_jar() const {
    CookieJar jar;
    // The cookie is stored as if the login response had set it, with Path=/ so it goes with
    // requests to every path.
    jar.store(std::vector<std::string>{std::string("JSESSIONID=") + kSessionCookie + "; Path=/"},
              platform.base_url() + "/api/auth/login");
    return jar;
  }

  // For example, "PAPER-3" gives PAPER-1, PAPER-2 and PAPER-3 listed with PAPER-3 current.
  // "PAPER-2" adds nothing, because it is already listed, and becomes current. nullopt lists the
  // two accounts with none current.
  static AppState state_with_current(std::optional<std::string> account) {
    StateEvent::Accounts listed;
    listed.accounts = {{.id = "PAPER-1", .paperMoney = true},
                       {.id = "PAPER-2", .paperMoney = true}};
    if (account && *account != "PAPER-1" && *account != "PAPER-2")
      listed.accounts.push_back({.id = *account, .paperMoney = true});
    if (account) listed.current = AccountInfo{.id = *account, .paperMoney = true};
    AppState state = AppState::create();
    state.apply(std::move(listed));
    return state;
  }

  std::vector<RecordedRequest> requests_to(std::string_view path) const {
    std::vector<RecordedRequest> found;
    // Requests whose path matches exactly are kept, in recorded order.
    for (RecordedRequest& request : platform.requests())
      if (request.path == path) found.push_back(std::move(request));
    return found;
  }

  FakePlatform platform;
  DxTradeFake fake;
  std::shared_ptr<TradingAccount> trading;
};

// A connect against a fake platform, the credentials in a memory store and
// the waits shortened.
struct Connecting {
  explicit Connecting(bool tls, DxTradeFakeSetup setup = {})
      : Connecting(FakePlatformOptions{.tls = tls}, std::move(setup)) {}
  Connecting(FakePlatformOptions platform_options, DxTradeFakeSetup setup)
      : dx(std::move(platform_options), std::move(setup)) {
    // EXPECT rather than ASSERT, so a failed save is reported while the fixture is still
    // constructed.
    EXPECT_TRUE(save_credentials(store, "trader", "s3cret-pw"));
    config.broker.base_url = dx.platform.base_url() + "//";
    using std::chrono::milliseconds;
    // A zero pause and short snapshot windows keep each connect in the tests quick.
    settings.switch_pause = milliseconds(0);
    settings.snapshot = {.read_timeout = milliseconds(100),
                         .accounts_window = milliseconds(2000),
                         .settle_window = milliseconds(50)};
    // The agent trusts the fake platform's certificate, which the TLS variant needs.
    settings.root_certificates = dx.platform.ca_pem();
  }

  ConnectResult connect() { return connect_dxtrade(config, store, settings); }

  // method and path of every request, handshakes as "WS".
  std::vector<std::string> road() const {
    std::vector<std::string> steps;
    // An upgrade request shows as "WS" instead of its method and path.
    for (const RecordedRequest& request : dx.platform.requests())
      steps.push_back(request.upgrade ? "WS" : request.method + " " + request.path);
    return steps;
  }

  FakeDxTrade dx;
  keyring::MemoryStore store;
  Config config;
  ConnectSettings settings;
};

inline DxTradeBroker& session_of(const BrokerConnection& connection) {
  // The reference dynamic_cast throws std::bad_cast when the broker is not a DxTradeBroker;
  // connection.broker must not be null.
  return dynamic_cast<DxTradeBroker&>(*connection.broker);
}

// The names on the wire: Host and User-Agent, then exactly `ours`, then
// only the client's own: Content-Length once when a body goes out, and at
// most the agent's own Cookie.
inline void expect_wire_order(const RecordedRequest& request, const std::vector<std::string>& ours,
                              bool content_length) {
  const std::vector<std::string> names = request.header_names();
  // ASSERT returns from the helper on failure, so the indexing below stays in range.
  ASSERT_GE(names.size(), ours.size() + 2) << request.target;
  EXPECT_TRUE(http::header_name_equals(names[0], "Host")) << names[0];
  EXPECT_TRUE(http::header_name_equals(names[1], "User-Agent")) << names[1];
  // Our headers must appear right after Host and User-Agent, in exactly the given order.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.begin() + 2 + ours.size()), ours)
      << request.method << " " << request.target;
  int lengths = 0;
  int cookies = 0;
  // Every name after ours must be Content-Length or Cookie; anything else fails the check inside
  // the loop.
  for (std::size_t next = ours.size() + 2; next < names.size(); ++next) {
    if (http::header_name_equals(names[next], "Content-Length")) {
      ++lengths;
    } else {
      EXPECT_TRUE(http::header_name_equals(names[next], "Cookie")) << names[next];
      ++cookies;
    }
  }
  // Content-Length must appear exactly once when a body is sent and be absent otherwise; Cookie
  // may appear at most once.
  EXPECT_EQ(lengths, content_length ? 1 : 0) << request.target;
  EXPECT_LE(cookies, 1) << request.target;
}

}  // namespace quendrix::dxtrade::testing
