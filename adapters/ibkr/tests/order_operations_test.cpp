// place_order, cancel_order and close_position against the fake TWS.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "broker/account_refusals.h"
#include "fake_session.h"
#include "process_health.h"
#include "work_bound.h"

namespace quendrix::ibkr {
namespace {

using namespace testing;
namespace write = quendrix::testing::fake_tws::write;
using quendrix::testing::fake_tws::FakeTwsOptions;
using quendrix::testing::fake_tws::Peer;
using quendrix::testing::fake_tws::Request;

// Fields of the placeOrder request at server version 176.
struct PlacedOrder {
  std::int32_t order_id;
  std::string symbol, sec_type, exchange, currency, action, quantity, order_type, limit_price, tif,
      account;
};

// The placeOrder fields at the positions shown in this request layout: the order id, then symbol,
// security type, exchange and currency, then action, quantity, order type, limit price, time in
// force and account.
PlacedOrder placed(const Request& r) {
  return {r.int_field(1), r.fields[3],  r.fields[4],  r.fields[9],  r.fields[11], r.fields[16],
          r.fields[17],   r.fields[18], r.fields[19], r.fields[21], r.fields[23]};
}

// A switch as the polling thread follows it: the terminal is told at once.
void switch_shown(Broker& broker, std::string_view account) {
  // The dynamic_cast throws std::bad_cast for any broker that is not an IbkrBroker. A failed
  // assert returns only from this helper. Passing the current switch count to switch_sent marks
  // the latest switch as shown.
  auto& ibkr = dynamic_cast<IbkrBroker&>(broker);
  ASSERT_TRUE(ibkr.set_account(account));
  ibkr.switch_sent(ibkr.account_choice().switches);
}

class OrderOperationsTest : public FakeSessionTest {
 protected:
  void SetUp() override {
    // With a next valid id of 101, the first accepted order is numbered 101.
    start_server(FakeTwsOptions{.next_valid_id = 101, .managed_accounts = "DU111"});
  }

  std::vector<PlacedOrder> placed_orders(std::size_t count) {
    // Returns every placeOrder received, in arrival order. A wait that runs out shows up as a test
    // failure and a shorter list.
    EXPECT_TRUE(server->wait_for(tws::out::kPlaceOrder, count, kWait));
    std::vector<PlacedOrder> orders;
    for (const auto& r : received(tws::out::kPlaceOrder)) orders.push_back(placed(r));
    return orders;
  }
};

TEST_F(OrderOperationsTest, PlacesUsStockOrdersWithConsecutiveIds) {
  BrokerConnection connection = connect();
  Broker& b = *connection.broker;
  struct Case {
    const char* side;
    const char* type;
    std::optional<double> price;
    const char* tif;
    const char* action;
    const char* tws_type;
    const char* tws_price;
    const char* tws_tif;
  } cases[] = {
      {"BUY", "LIMIT", 185.5, "DAY", "BUY", "LMT", "185.5", "DAY"},
      {"SELL", "MARKET", 10.0, "GTC", "SELL", "MKT", "", "GTC"},
      {"buy", "LIMIT", 1.25, "IOC", "SELL", "LMT", "1.25", "IOC"},
      {"", "MARKET", std::nullopt, "gtc", "SELL", "MKT", "", "DAY"},
      {"BUY", "MARKET", std::nullopt, "GTD", "BUY", "MKT", "", "DAY"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto answer = b.place_order("DU111", "AAPL", c.side, c.type, 10, c.price, c.tif, std::nullopt,
                                std::nullopt);
    ASSERT_TRUE(answer) << answer.error().display();
    // Each accepted order takes the next id in turn, so case i gets 101 + i.
    EXPECT_EQ(*answer, fmt::format("Order {} submitted", 101 + i));
  }
  const auto orders = placed_orders(std::size(cases));
  ASSERT_EQ(orders.size(), std::size(cases));
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(orders[i].order_id, static_cast<std::int32_t>(101 + i));
    EXPECT_EQ(orders[i].symbol, "AAPL");
    EXPECT_EQ(orders[i].sec_type, "STK");
    EXPECT_EQ(orders[i].exchange, "SMART");
    EXPECT_EQ(orders[i].currency, "USD");
    EXPECT_EQ(orders[i].action, c.action) << i;
    EXPECT_EQ(orders[i].quantity, "10");
    EXPECT_EQ(orders[i].order_type, c.tws_type) << i;
    EXPECT_EQ(orders[i].limit_price, c.tws_price) << i;
    EXPECT_EQ(orders[i].tif, c.tws_tif) << i;
    EXPECT_EQ(orders[i].account, "DU111");
  }
  b.disconnect();
}

TEST_F(OrderOperationsTest, RefusedOrdersUseNoIdAndSendNothing) {
  BrokerConnection connection = connect();
  Broker& b = *connection.broker;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* type;
    double quantity;
    std::optional<double> price;
    // Only the exact LIMIT and MARKET are accepted, so "Market" is refused. Quantities must be
    // finite and above zero, and a limit price must be finite.
    const char* error;
  } cases[] = {
      {"LIMIT", 1, std::nullopt, "config error: Limit price required for LIMIT orders"},
      {"STOP", 1, 5.0, "config error: Unsupported order type: STOP"},
      {"STOP_LIMIT", 1, 5.0, "config error: Unsupported order type: STOP_LIMIT"},
      {"Market", 1, 5.0, "config error: Unsupported order type: Market"},
      {"LIMIT", 0, 5.0,
       "config error: Failed to place order: the quantity must be a finite number above zero"},
      {"MARKET", -3, std::nullopt,
       "config error: Failed to place order: the quantity must be a finite number above zero"},
      {"LIMIT", std::nan(""), 5.0,
       "config error: Failed to place order: the quantity must be a finite number above zero"},
      {"LIMIT", 1, inf,
       "config error: Failed to place order: the limit price must be a finite number"},
  };
  for (const auto& c : cases) {
    auto answer = b.place_order("DU111", "AAPL", "BUY", c.type, c.quantity, c.price, "DAY",
                                std::nullopt, std::nullopt);
    ASSERT_FALSE(answer) << c.type;
    EXPECT_EQ(answer.error().display(), c.error);
  }
  // Text TWS cannot read, in the symbol or the account, is refused before an id is taken.
  const auto refused_text = [](const Result<std::string>& refused) {
    return !refused &&
           refused.error().display().starts_with("config error: Failed to place order: ") &&
           refused.error().display().find("only printable ASCII") != std::string::npos;
  };
  EXPECT_TRUE(refused_text(b.place_order("DU111", "Z\xC3\xBCRI", "BUY", "LIMIT", 1, 5.0, "DAY",
                                         std::nullopt, std::nullopt)));
  // The account is switched and shown first, so the refusal comes from the text check rather than
  // from the pending switch. It is then switched back to DU111 for the next order.
  switch_shown(b, "DU\xC3\xA9");
  EXPECT_TRUE(refused_text(b.place_order("DU\xC3\xA9", "AAPL", "BUY", "LIMIT", 1, 5.0, "DAY",
                                         std::nullopt, std::nullopt)));
  switch_shown(b, "DU111");
  // The next order gets the first id.
  auto answer =
      b.place_order("DU111", "AAPL", "BUY", "LIMIT", 1, 5.0, "DAY", std::nullopt, std::nullopt);
  ASSERT_TRUE(answer);
  // None of the refusals above used an id, so the first good order still gets 101.
  EXPECT_EQ(*answer, "Order 101 submitted");
  EXPECT_EQ(placed_orders(1).size(), 1u);
  b.disconnect();
  // The type check comes before the client is asked for.
  EXPECT_EQ(b.place_order("DU111", "AAPL", "BUY", "STOP", 1, 5.0, "DAY", std::nullopt, std::nullopt)
                .error()
                .display(),
            "config error: Unsupported order type: STOP");
  EXPECT_EQ(
      b.place_order("DU111", "AAPL", "BUY", "LIMIT", 1, 5.0, "DAY", std::nullopt, std::nullopt)
          .error()
          .display(),
      "config error: IBKR client disconnected");
}

// An id TWS hands out that cannot be used, or ids past the last there is:
// the order is refused and nothing goes out. The last id itself is handed out.
TEST(OrderIds, UnusableIdsFromTwsAreRefused) {
  // Ids of 0 or below are refused on the first order. From 2147483646, two orders go out (…646 and
  // …647) before the next id, 2147483648, lies past the int32 range and is refused.
  struct Case {
    std::int32_t next_valid_id;
    int accepted;  // orders placed before the refusal
    const char* error;
  } cases[] = {
      {-5, 0, "TWS gave no usable order id (its next valid id is -5)"},
      {0, 0, "TWS gave no usable order id (its next valid id is 0)"},
      {2147483646, 2, "the order ids TWS gave are used up (its next valid id is 2147483648)"},
      {2147483647, 1, "the order ids TWS gave are used up (its next valid id is 2147483648)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next_valid_id);
    // Each case starts its own fake server with the "paper" scenario and connects a fresh broker
    // to it.
    auto fake = quendrix::testing::fake_tws::FakeTwsServer::start(
        FakeTwsOptions{.next_valid_id = c.next_valid_id});
    ASSERT_TRUE(fake);
    ASSERT_TRUE(quendrix::testing::fake_tws::install_scenario(**fake, "paper"));
    Config config;
    config.broker.broker_type = BrokerType::Ibkr;
    config.broker.gateway_address = (*fake)->address();
    auto connection = connect_ibkr(config, quick_settings());
    ASSERT_TRUE(connection) << connection.error().display();
    Broker& b = *connection->broker;
    const auto place = [&] {
      return b.place_order("DU1234567", "AAPL", "BUY", "LIMIT", 1, 5.0, "DAY", std::nullopt,
                           std::nullopt);
    };
    for (int i = 0; i < c.accepted; ++i) {
      // The id in each answer counts up from the server's next valid id.
      EXPECT_EQ(place().value(), fmt::format("Order {} submitted", c.next_valid_id + i));
    }
    auto refused = place();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              fmt::format("config error: Failed to place order: {}", c.error));
    // The reply to open_orders arrives after any placeOrder sent earlier, so the count below is
    // final.
    ASSERT_TRUE(
        b.open_orders(ListDeadline::max()));  // a round trip: anything sent before it has arrived
    std::size_t placed = 0;
    // Counts only placeOrder requests among everything the server received.
    for (const auto& r : (*fake)->received()) placed += r.message_id == tws::out::kPlaceOrder;
    EXPECT_EQ(placed, static_cast<std::size_t>(c.accepted));
    b.disconnect();
  }
}

// TWS stops reading its socket while orders keep coming: once the buffers are
// full no call waits past the write bound, and the failure says why.
TEST_F(OrderOperationsTest, ATwsThatStopsReadingHoldsNoCallPastTheWriteBound) {
  constexpr auto kBound = 300ms;
  constexpr auto kSlack = 2s;  // a loaded machine
  // Writes and the cancel wait share the 300 ms bound, so both calls below must fail within it
  // plus the slack.
  settings.connect_bounds.write_timeout = kBound;
  settings.timings.cancel_wait = kBound;
  BrokerConnection connection = connect();
  auto released = std::make_shared<std::atomic<bool>>(false);
  // The handler blocks the server's reading of requests until released, so the socket buffers fill
  // as orders keep coming.
  server->on(tws::out::kPlaceOrder, [released](const Request&, Peer&) {
    while (!released->load()) std::this_thread::sleep_for(5ms);
  });
  Broker& b = *connection.broker;
  const auto timed = [](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    return std::pair(std::move(result), std::chrono::steady_clock::now() - start);
  };
  Result<std::string> answer;
  std::chrono::steady_clock::duration longest{};
  int placed = 0;
  const ::quendrix::testing::WorkBound bound(120s);
  // Places orders until one fails, or the 120 s work bound is spent. Every call's time is kept,
  // and the longest is checked below.
  do {
    auto [result, took] = timed([&] {
      return b.place_order("DU111", "AAPL", "BUY", "LIMIT", 1, 5.0, "DAY", std::nullopt,
                           std::nullopt);
    });
    answer = std::move(result);
    longest = std::max(longest, took);
    ++placed;
  } while (answer && !bound.spent());
  ASSERT_FALSE(answer) << placed << " orders went out";
  EXPECT_TRUE(answer.error().display().starts_with(
      "config error: Failed to place order: TWS is not reading: the request could not be written "
      "within 300 ms"))
      << answer.error().display();
  EXPECT_LT(longest, kBound + kSlack);
  // With the writes stuck, a cancel fails within the same bound.
  auto [cancel, took] = timed([&] { return b.cancel_order("DU111", "7"); });
  ASSERT_FALSE(cancel);
  EXPECT_TRUE(cancel.error().display().starts_with("config error: Failed to cancel order: "))
      << cancel.error().display();
  EXPECT_LT(took, kBound + kSlack);
  // Releasing the handler lets the blocked server go on before disconnect.
  released->store(true);
  b.disconnect();
}

// An order, cancel or close names the account the header shows. After a
// switch nothing goes out until the terminal has been sent the switch, and
// then only a request naming the new account.
TEST_F(OrderOperationsTest, OrdersGoOnlyToTheSwitchedAccountOnceTheScreenIsTold) {
  BrokerConnection connection = connect();
  auto& b = dynamic_cast<IbkrBroker&>(*connection.broker);
  // The one refusal expected for every request made while the switch to U999 is not shown.
  const Result<std::string> switching = std::unexpected(switching_refusal("U999"));
  const auto sell = [&](std::string_view shown) {
    return b.place_order(shown, "MSFT", "SELL", "MARKET", 2, std::nullopt, "DAY", std::nullopt,
                         std::nullopt);
  };
  // Once set_account takes U999, orders, cancels and both lists are refused until switch_sent is
  // called, whichever account they name.
  ASSERT_TRUE(b.set_account("U999"));
  EXPECT_EQ(sell("DU111"), switching);
  EXPECT_EQ(sell("U999"), switching);  // the screen has not been told yet
  EXPECT_EQ(b.cancel_order("DU111", "7"), switching);
  // `r` would file U999's lists under the DU111 the header still shows.
  EXPECT_EQ(b.positions(ListDeadline::max()).error(), switching.error());
  EXPECT_EQ(b.open_orders(ListDeadline::max()).error(), switching.error());
  // After the switch is shown, only requests naming U999 pass. DU111 is still refused, and the
  // single order that goes out names U999.
  b.switch_sent(b.account_choice().switches);
  EXPECT_EQ(sell("DU111"), switching);  // the header still lags
  EXPECT_EQ(b.cancel_order("DU111", "7"), switching);
  ASSERT_TRUE(sell("U999"));
  ASSERT_TRUE(b.positions(ListDeadline::max()));
  const auto orders = placed_orders(1);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders.at(0).account, "U999");
  // No cancel reached the server, because each one was refused before it was sent.
  EXPECT_TRUE(received(tws::out::kCancelOrder).empty());
  connection.broker->disconnect();
}

TEST_F(OrderOperationsTest, ASessionThatCannotTakeTheOrderIsReported) {
  BrokerConnection connection = connect();
  // The server drops the connection, and the loop below retries the order until the broker reports
  // the loss, within kWait.
  server->drop_client();
  ASSERT_TRUE(server->wait_for_disconnect(kWait));
  Result<std::string> answer;
  // The client notices the closed socket on its reader thread.
  ASSERT_TRUE(::quendrix::testing::settles_within(kWait, [&] {
    answer = connection.broker->place_order("DU111", "AAPL", "BUY", "MARKET", 1, std::nullopt,
                                            "DAY", std::nullopt, std::nullopt);
    return !answer;
  }));
  EXPECT_TRUE(answer.error().display().starts_with("config error: Failed to place order: "));
  connection.broker->disconnect();
}

class CancelTest : public FakeSessionTest {
 protected:
  void SetUp() override { start_server(FakeTwsOptions{.managed_accounts = "DU111"}); }
};

TEST_F(CancelTest, ConfirmedCancelNamesTheParsedId) {
  BrokerConnection connection = connect();
  // A leading "+" and leading zeros parse to 7. The answer names the parsed id, not the text
  // given.
  for (const char* id : {"7", "+7", "007"}) {
    auto answer = connection.broker->cancel_order("DU111", id);
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, "Order 7 cancelled");
  }
  // -1 is accepted as an id and is sent as -1.
  ASSERT_TRUE(connection.broker->cancel_order("DU111", "-1"));
  ASSERT_TRUE(server->wait_for(tws::out::kCancelOrder, 4, kWait));
  const auto cancels = received(tws::out::kCancelOrder);
  EXPECT_EQ(cancels.back().int_field(2), -1);
  // From server version 169 on the empty manual cancel time follows.
  EXPECT_EQ(cancels.back().fields.size(), 4u);
  EXPECT_EQ(cancels.back().fields[3], "");
  connection.broker->disconnect();
}

TEST_F(CancelTest, InvalidIdsAreRefusedConnectedOrNot) {
  BrokerConnection connection = connect();
  // Empty text, letters, a lone sign, surrounding spaces and values outside the int32 range are
  // refused. The message repeats the text exactly as given.
  for (const char* id : {"", "abc", "+", "-", " 5", "5 ", "2147483648", "-2147483649"}) {
    auto answer = connection.broker->cancel_order("DU111", id);
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error().display(), fmt::format("config error: Invalid order ID: {}", id));
  }
  connection.broker->disconnect();
  // A valid id after disconnect gets the disconnected error.
  EXPECT_EQ(connection.broker->cancel_order("DU111", "7").error().display(),
            "config error: IBKR client disconnected");
}

TEST_F(CancelTest, UnconfirmedCancelsAreErrors) {
  // In "refused", the server answers with TWS error 10147 against the id it was sent, and the
  // broker passes on its code and text. In "silent", nothing comes back, and the broker gives up
  // after the 50 ms cancel wait.
  struct Case {
    const char* name;
    std::function<void(const Request&, Peer&)> answer;
    std::chrono::milliseconds cancel_wait;  // only the silent case waits it out
    std::string error;
  } cases[] = {
      {"refused",
       [](const Request& r, Peer& peer) {
         peer.send(write::error(
             peer.server_version(),
             {r.int_field(2), 10147, "OrderId 7 that needs to be cancelled is not found.", ""}));
       },
       settings.timings.cancel_wait,
       "config error: Failed to cancel order: TWS error 10147: OrderId 7 that needs to be "
       "cancelled is not found."},
      {"silent", [](const Request&, Peer&) {}, 50ms,
       "config error: Cancel of order 7 was sent but TWS has not confirmed it"},
  };
  for (auto& c : cases) {
    settings.timings.cancel_wait = c.cancel_wait;
    // Each case starts its own server, so the handler and the cancel wait apply to that case
    // alone.
    start_server(FakeTwsOptions{.managed_accounts = "DU111"});
    server->on(tws::out::kCancelOrder, c.answer);
    BrokerConnection connection = connect();
    auto answer = connection.broker->cancel_order("DU111", "7");
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error().display(), c.error);
    connection.broker->disconnect();
  }
}

TEST_F(CancelTest, ConnectionClosingDuringTheWaitFailsAtOnce) {
  // The server closes the connection as soon as it gets the cancel, and the broker must report a
  // failure rather than a confirmation.
  server->on(tws::out::kCancelOrder, [](const Request&, Peer& peer) { peer.close(); });
  BrokerConnection connection = connect();
  auto answer = connection.broker->cancel_order("DU111", "7");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().display().starts_with("config error: Failed to cancel order: "))
      << answer.error().display();
  connection.broker->disconnect();
}

TEST(ClosePosition, AlwaysNamesTheSymbol) {
  // The broker is built with a null client, and close_position still refuses with a message that
  // names the symbol AAPL, not the position id.
  IbkrBroker broker(nullptr, "DU111", std::make_shared<std::atomic<bool>>(false));
  auto answer = broker.close_position("DU111", "DU111-265598", "AAPL");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().display(),
            "IBKR positions are closed with a sell (or buy) order from s/b — AAPL not closed");
}

}  // namespace
}  // namespace quendrix::ibkr
