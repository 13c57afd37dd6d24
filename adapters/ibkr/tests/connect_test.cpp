// connect_ibkr against the fake TWS over real sockets.
#include "ibkr/connect_ibkr.h"
#include "ibkr/reads/account_info.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_session.h"

namespace quendrix::ibkr {
namespace {

using namespace testing;
namespace write = quendrix::testing::fake_tws::write;
using quendrix::testing::fake_tws::FakeTwsOptions;
using quendrix::testing::fake_tws::Peer;
using quendrix::testing::fake_tws::Request;

// Adds a lookup of the client id the fake last received, taken from the startApi requests recorded
// by the fixture.
class ConnectTest : public FakeSessionTest {
 protected:
  std::int32_t last_client_id() const {
    const auto starts = received(tws::out::kStartApi);
    // Field 2 of the newest startApi request holds the client id that was sent; -1 stands for no
    // startApi received yet.
    return starts.empty() ? -1 : starts.back().int_field(2);
  }
};

TEST_F(ConnectTest, BuildsTheInitialStateOfTheSelectedAccount) {
  start_server(FakeTwsOptions{.managed_accounts = "DU111,DU222"});
  // The second managed account is chosen so the selected account differs from the first one
  // listed.
  config.account.id = "DU222";
  ::testing::internal::CaptureStderr();
  BrokerConnection connection = connect();
  // Stderr is captured around the connect so its log lines can be searched below.
  const std::string lines = ::testing::internal::GetCapturedStderr();

  // The log line must carry the client id actually sent in startApi. That id advances with every
  // attempt, so it can differ from the configured one.
  EXPECT_NE(lines.find(fmt::format("[ibkr] connecting to {} with client_id={}\n", server->address(),
                                   last_client_id())),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("[ibkr] connected successfully (server_version=176)\n"), std::string::npos);

  const AppState& state = connection.state;
  ASSERT_EQ(state.accounts.size(), 2u);
  EXPECT_EQ(state.accounts[0], account_info_from_ibkr("DU111"));
  EXPECT_EQ(state.current_account, account_info_from_ibkr("DU222"));
  EXPECT_EQ(state.status, "Disconnected");
  EXPECT_EQ(connection.broker->name(), "ibkr");
  EXPECT_TRUE(connection.broker->lists_positions_and_orders());
  // The fixture's connect() fills broker by casting the connection's broker to IbkrBroker.
  EXPECT_EQ(broker->selected_account(), "DU222");
  // The scenario answers for its first account: its positions, summary and
  // open orders stay out.
  EXPECT_TRUE(state.positions.empty());
  EXPECT_EQ(state.metrics, std::nullopt);
  EXPECT_TRUE(state.orders.empty());
  // The P&L stream is still requested from TWS, even though the reads for the selected account
  // came back empty.
  EXPECT_TRUE(server->wait_for(tws::out::kReqPnl, 1, kWait));
  connection.broker->disconnect();
}

TEST_F(ConnectTest, PaperScenarioFillsPositionsOrdersAndMetrics) {
  start_server(FakeTwsOptions{.managed_accounts = "DU1234567"});
  BrokerConnection connection = connect();
  const AppState& state = connection.state;
  ASSERT_EQ(state.positions.size(), 2u);
  EXPECT_EQ(state.positions[1].quantity, -50.0);
  // Cost is the size of the quantity times the average cost, so the short position of -50 at 310.5
  // gives 15525, a positive number.
  EXPECT_EQ(state.positions[1].cost, 50 * 310.5);
  ASSERT_EQ(state.orders.size(), 1u);
  EXPECT_EQ(state.orders[0].orderId, "7");
  EXPECT_EQ(state.orders[0].status, "PENDING");
  EXPECT_EQ(state.orders[0].filledQuantity, std::nullopt);  // its status came after it
  ASSERT_TRUE(state.metrics);
  EXPECT_EQ(state.metrics->netLiquidation, 100000.0);
  EXPECT_EQ(state.metrics->openPl, 120.5);
  EXPECT_EQ(state.metrics->dayClosedPl, 10.0);
  // The summary was cancelled once read.
  EXPECT_TRUE(server->wait_for(tws::out::kCancelAccountSummary, 1, kWait));
  connection.broker->disconnect();
}

// TWS's notices about its links, amid both reads of the connect, cut neither.
TEST_F(ConnectTest, ConnectionNoticesInsideTheReadsKeepTheListsWhole) {
  // The paper options are used here, with the "connection-notices" scenario in place of "paper".
  start_server({}, "connection-notices");
  BrokerConnection connection = connect();
  const AppState& state = connection.state;
  ASSERT_EQ(state.positions.size(), 2u);
  EXPECT_EQ(state.positions[1].symbol, "MSFT");
  ASSERT_EQ(state.orders.size(), 2u);
  EXPECT_EQ(state.orders[1].orderId, "8");
  // An empty incomplete text means every read at connect ran to its end.
  EXPECT_EQ(connection.incomplete, "");
  connection.broker->disconnect();
}

// A read the connect could not finish still connects, and the connection
// names the list and what cut it.
TEST_F(ConnectTest, AListCutAtConnectIsNamed) {
  // This is the text the connect reports for the refusal that the refuse handler below sends: the
  // code, then TWS's message.
  const std::string refused =
      "TWS error 321: Error validating request.-'bW' : cause - The API interface is currently in "
      "Read-Only mode.";
  // This handler never answers, so only read_bound can end the read it stands in for.
  const auto silent = [](const Request&, Peer&) {};
  // It answers with error 321 for request id -1 in place of the list.
  const auto refuse = [](const Request&, Peer& peer) {
    peer.send(write::error(peer.server_version(),
                           {-1, 321,
                            "Error validating request.-'bW' : cause - The API interface is "
                            "currently in Read-Only mode.",
                            ""}));
  };
  const struct {
    const char* name;
    std::function<void(const Request&, Peer&)> positions;  // null: answered
    std::function<void(const Request&, Peer&)> open_orders;
    // Lists cut for the same reason share one clause, joined by "and". Lists cut for different
    // reasons get a clause each, separated by a comma.
    std::string incomplete;
  } cases[] = {
      {"positions refused", refuse, nullptr, "positions incomplete (" + refused + ")"},
      {"open orders unended", nullptr, silent,
       "orders incomplete (TWS did not end the answer in time)"},
      {"both unended", silent, silent,
       "positions and orders incomplete (TWS did not end the answer in time)"},
      {"each its own way", refuse, silent,
       "positions incomplete (" + refused +
           "), orders incomplete (TWS did not end the answer in time)"},
  };
  // Long enough for the healthy answers on a loaded machine.
  settings.timings.read_bound = 1s;
  // Each case starts its own server, because the fake serves one client at a time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_server();
    // A null handler keeps the scenario's healthy answer for that request.
    if (c.positions) server->on(tws::out::kReqPositions, c.positions);
    if (c.open_orders) server->on(tws::out::kReqAllOpenOrders, c.open_orders);
    ::testing::internal::CaptureStderr();
    BrokerConnection connection = connect();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(connection.incomplete, c.incomplete);
    EXPECT_TRUE(connection.state.metrics);  // the summary was still read
    // This ends the session and waits until the fake sees the disconnect, so the next case's
    // server can take a new client.
    close_session(connection);
  }
}

TEST_F(ConnectTest, EveryAttemptAdvancesTheClientId) {
  start_server(FakeTwsOptions{.managed_accounts = "U222,DU111"});
  config.broker.client_id = 7;
  // Refused by the live-account guard, and still counted.
  auto refused = connect_ibkr(config, settings);
  ASSERT_FALSE(refused);
  // The sent id can be above 7 because the offset grows with every attempt, the refused ones
  // included. The checks below therefore work from this id, not from 7.
  const std::int32_t first = last_client_id();
  EXPECT_GE(first, 7);
  ASSERT_TRUE(server->wait_for_disconnect(kWait));

  config.broker.client_id = 100;
  config.account.id = "DU111";
  BrokerConnection connection = connect();
  // The next attempt adds one more to the offset. If first is 7, the id sent here is 101.
  EXPECT_EQ(last_client_id(), 100 + (first - 7) + 1);
  connection.broker->disconnect();

  // Adding the attempt offset to INT32_MAX goes past the 32-bit range, so the id that is sent
  // comes out negative.
  config.broker.client_id = std::numeric_limits<std::int32_t>::max();
  // The previous session has to be gone before the fake takes the next client.
  ASSERT_TRUE(server->wait_for_disconnect(kWait));
  BrokerConnection wrapped = connect();
  EXPECT_LT(last_client_id(), 0);  // 32-bit wrap-around
  wrapped.broker->disconnect();
}

TEST_F(ConnectTest, LiveAccountIsRefusedBeforeAnyReadAndTheSessionCloses) {
  // U222 is listed first, lacks the "DU" prefix and so counts as live, and no account is
  // configured.
  start_server(FakeTwsOptions{.managed_accounts = "U222,DU111"});
  auto result = connect_ibkr(config, settings);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), CoreError::live_account_guard("U222", false));
  EXPECT_TRUE(server->wait_for_disconnect(kWait));
  // The guard acts before any positions, open-orders or summary request is sent.
  EXPECT_TRUE(received(tws::out::kReqPositions).empty());
  EXPECT_TRUE(received(tws::out::kReqAllOpenOrders).empty());
  EXPECT_TRUE(received(tws::out::kReqAccountSummary).empty());

  // With allow_live the same live account is accepted and becomes the current account.
  config.account.allow_live = true;
  BrokerConnection connection = connect();
  EXPECT_EQ(connection.state.current_account->id, "U222");
  connection.broker->disconnect();
}

// A configured account TWS does not manage is no reason to trade on another:
// the connect fails naming it and what TWS manages, before any read.
TEST_F(ConnectTest, AnUnmanagedConfiguredAccountFailsTheConnect) {
  std::string many;
  // This builds twelve accounts, DU1 to DU12, each followed by a comma. The trailing empty entry
  // is dropped, as EmptyAccountEntriesAreDropped shows.
  for (int i = 1; i <= 12; ++i) many += fmt::format("DU{},", i);
  // Matching is exact: "du111" fails against "DU111". Past ten accounts the list stops after the
  // tenth, with an ellipsis and the total.
  const struct {
    const char* managed;
    const char* configured;
    const char* error;
  } cases[] = {
      {"DU111,DU222", "DU999",
       "config error: Account DU999 is not managed by TWS (TWS manages DU111, DU222); check "
       "account.id"},
      {"DU111", "du111",
       "config error: Account du111 is not managed by TWS (TWS manages DU111); check account.id"},
      {many.c_str(), "DU13",
       "config error: Account DU13 is not managed by TWS (TWS manages DU1, DU2, DU3, DU4, DU5, "
       "DU6, "
       "DU7, DU8, DU9, DU10, \u2026 (12 in all)); check account.id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    start_server(FakeTwsOptions{.managed_accounts = c.managed});
    config.account.id = c.configured;
    auto result = connect_ibkr(config, settings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), c.error);
    // A failed connect still closes its session before the next case starts a server.
    EXPECT_TRUE(server->wait_for_disconnect(kWait));
    EXPECT_TRUE(received(tws::out::kReqPositions).empty());
    // No P&L request is sent either, so the failure comes before the streams are requested.
    EXPECT_TRUE(received(tws::out::kReqPnl).empty());
  }
}

TEST_F(ConnectTest, EmptyAccountEntriesAreDropped) {
  // The empty entry between two commas and the one after the last comma are both skipped, leaving
  // DU1 and DU2.
  start_server(FakeTwsOptions{.managed_accounts = "DU1,,DU2,"});
  BrokerConnection connection = connect();
  ASSERT_EQ(connection.state.accounts.size(), 2u);
  EXPECT_EQ(connection.state.accounts[1].id, "DU2");
  connection.broker->disconnect();
}

// "," holds only empty entries, so no account is left. A server at version 126 fails when the P&L
// stream is started.
TEST_F(ConnectTest, SessionFailuresAfterTheHandshake) {
  struct Case {
    const char* name;
    FakeTwsOptions options;
    std::string error;
  } cases[] = {
      {"no accounts", FakeTwsOptions{.managed_accounts = ","},
       "config error: No managed accounts returned by TWS"},
      {"server too old for P&L", FakeTwsOptions{.server_version = 126, .managed_accounts = "DU1"},
       "config error: Failed to start P&L stream: "},
  };
  for (auto& c : cases) {
    start_server(c.options);
    auto result = connect_ibkr(config, settings);
    ASSERT_FALSE(result) << c.name;
    // Only the start of the text is compared, since the P&L case ends with a reason after the
    // colon.
    EXPECT_TRUE(result.error().display().starts_with(c.error)) << result.error().display();
    // Everything built so far is let go: the session closes.
    EXPECT_TRUE(server->wait_for_disconnect(kWait)) << c.name;
  }
}

TEST_F(ConnectTest, ConnectFailuresNameAddressClientIdAndHint) {
  std::string refused_address;
  {
    // A server is started only to get a real address. Destroying it leaves an address that refuses
    // connections.
    start_server();
    refused_address = server->address();
    server.reset();
  }
  config.broker.gateway_address = refused_address;
  auto refused = connect_ibkr(config, settings);
  ASSERT_FALSE(refused);
  const std::string text = refused.error().display();
  EXPECT_TRUE(text.starts_with(fmt::format(
      "config error: Failed to connect to TWS/Gateway at {} (client_id=", refused_address)))
      << text;
  EXPECT_TRUE(
      text.ends_with("Connection refused \u2014 is TWS/Gateway running and accepting API "
                     "connections?"))
      << text;

  // The "client-id-in-use" scenario makes the connect end with the hint that TWS may have rejected
  // the connection.
  start_server({}, "client-id-in-use");
  auto in_use = connect_ibkr(config, settings);
  ASSERT_FALSE(in_use);
  EXPECT_NE(in_use.error().display().find("may have rejected the connection"), std::string::npos)
      << in_use.error().display();

  // An empty address is still attempted. The error shows nothing between "at" and "(client_id=".
  config.broker.gateway_address = "";
  auto empty = connect_ibkr(config, settings);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().display().starts_with(
      "config error: Failed to connect to TWS/Gateway at  (client_id="));
}

}  // namespace
}  // namespace quendrix::ibkr
