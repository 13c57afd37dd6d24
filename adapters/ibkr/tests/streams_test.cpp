// The stream starter and its three threads against the fake TWS.
#include "ibkr/stream/streams.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "account_scenarios.h"
#include "fake_session.h"
#include "work_bound.h"

namespace quendrix::ibkr {
namespace {

using namespace testing;
namespace write = quendrix::testing::fake_tws::write;
using quendrix::testing::fake_tws::FakeTwsOptions;
using quendrix::testing::fake_tws::Peer;
using quendrix::testing::fake_tws::Request;

constexpr const char* kAccount = "DU1234567";

const char* const kExitLines[] = {"[ibkr] position polling thread exited\n",
                                  "[ibkr] order stream thread exited\n",
                                  "[ibkr] P&L stream thread exited\n"};

class StreamsTest : public FakeSessionTest {
 protected:
  void push_pnl(double daily) {
    const auto request_id = received(tws::out::kReqPnl).at(0).int_field(1);
    server->push(write::pnl(server_version(), {request_id, daily, 1.0, 2.0}));
  }
};

TEST_F(StreamsTest, ThreadsTurnTwsDataIntoEventsUntilDisconnect) {
  start_server();
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);

  // The P&L answer to the connect's reqPnL, over a fresh summary.
  auto metrics = next_of<StateEvent::AccountMetrics>(events);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->account_id, kAccount);
  EXPECT_EQ(metrics->metrics.netLiquidation, 100000.0);
  EXPECT_EQ(metrics->metrics.openPl, 120.5);
  EXPECT_EQ(metrics->metrics.dayClosedPl, 10.0);
  EXPECT_EQ(metrics->metrics.dayNetPl, 12.5);

  // A placed order comes back through the order-update thread, one order per event.
  ASSERT_TRUE(connection.broker->place_order(kAccount, "MSFT", "BUY", "LIMIT", 3, 300.0, "GTC",
                                             std::nullopt, std::nullopt));
  auto placed = next_orders_of(events, "1");
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->account_id, kAccount);
  ASSERT_EQ(placed->orders.size(), 1u);
  EXPECT_EQ(placed->orders[0].instrument, "MSFT");
  EXPECT_EQ(placed->orders[0].status, "WORKING");
  EXPECT_EQ(placed->orders[0].filledQuantity, std::nullopt);
  auto with_status = next_orders_of(events, "1");
  ASSERT_TRUE(with_status);
  EXPECT_EQ(with_status->orders.at(0).remainingQuantity, 3.0);

  auto positions = next_of<StateEvent::Positions>(events);
  ASSERT_TRUE(positions);
  EXPECT_EQ(positions->account_id, kAccount);
  EXPECT_EQ(positions->positions.size(), 2u);

  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  for (const char* line : kExitLines) EXPECT_NE(lines.find(line), std::string::npos) << line;
  // The P&L subscription went with the session, not before it.
  EXPECT_TRUE(server->wait_for_disconnect(kWait));
}

// A switch moves the state to the new account before anything of it is
// sent, then reads it as the connect does; the P&L subscription moves too.
TEST_F(StreamsTest, ASwitchMovesTheStateAndThePnlToTheNewAccount) {
  namespace fake = quendrix::testing::fake_tws;
  start_server(FakeTwsOptions{.managed_accounts = "DU111,DU222"}, "two-accounts");
  BrokerConnection connection = connect();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));
  ASSERT_TRUE(connection.broker->set_account("DU222"));

  // Until the P&L of DU222 and the switch's reads have come.
  std::vector<StateEvent> after;
  const auto seen = [&](auto match) { return std::ranges::any_of(after, match); };
  const auto pnl_of_du222 = [](const StateEvent& e) {
    const auto* m = std::get_if<StateEvent::AccountMetrics>(&e.payload);
    return m && m->metrics.openPl == fake::kAccountFigures[1].unrealized_pnl;
  };
  const auto positions_of_du222 = [](const StateEvent& e) {
    return std::holds_alternative<StateEvent::Positions>(e.payload);
  };
  const auto orders_of_du222 = [](const StateEvent& e) {
    return std::holds_alternative<StateEvent::Orders>(e.payload);
  };
  // The order stream hands on every account's updates as they come (the state
  // lists only the current account's), so an order of DU222 may come before
  // the switch; the switch's own read of its orders comes after it.
  const auto orders_read_after_switch = [&] {
    const auto switched = std::ranges::find_if(after, [](const StateEvent& e) {
      return std::holds_alternative<StateEvent::AccountSwitched>(e.payload);
    });
    return switched != after.end() && std::any_of(switched, after.end(), orders_of_du222);
  };
  while (!seen(pnl_of_du222) || !seen(positions_of_du222) || !orders_read_after_switch()) {
    auto next = events.recv_for(kWait);
    auto* event = std::get_if<StateEvent>(&next);
    ASSERT_TRUE(event) << "not all of DU222 after " << after.size() << " events";
    // What is read of DU111 meanwhile the state drops once DU222 is current.
    const auto of_du111 = [](const auto& e) {
      using E = std::decay_t<decltype(e)>;
      if constexpr (requires { e.account_id; }) {
        return !std::is_same_v<E, StateEvent::AccountSwitched> && e.account_id == "DU111";
      }
      return false;
    };
    if (!std::visit(of_du111, event->payload)) after.push_back(std::move(*event));
  }
  const auto switched = std::find_if(after.begin(), after.end(), [](const StateEvent& e) {
    return std::holds_alternative<StateEvent::AccountSwitched>(e.payload);
  });
  ASSERT_NE(switched, after.end());
  EXPECT_EQ(std::get<StateEvent::AccountSwitched>(switched->payload).account_id, "DU222");
  // None of the switch's reads came before it.
  std::size_t positions = 0;
  std::size_t orders = 0;
  for (auto e = after.begin(); e != after.end(); ++e) {
    if (const auto* p = std::get_if<StateEvent::Positions>(&e->payload)) {
      EXPECT_GT(e, switched);
      EXPECT_EQ(p->account_id, "DU222");
      positions = p->positions.size();
    } else if (const auto* o = std::get_if<StateEvent::Orders>(&e->payload)) {
      EXPECT_EQ(o->account_id, "DU222");
      for (const auto& order : o->orders) EXPECT_EQ(order.account, "DU222");
      if (e > switched) orders = std::max(orders, o->orders.size());
    } else if (const auto* m = std::get_if<StateEvent::AccountMetrics>(&e->payload)) {
      if (e > switched) {
        EXPECT_EQ(m->account_id, "DU222");
        EXPECT_EQ(m->metrics.equity, 55500.0);
      }
    }
  }
  EXPECT_EQ(positions, 2u);
  EXPECT_EQ(orders, 1u);
  const auto pnl = received(tws::out::kReqPnl);
  ASSERT_EQ(pnl.size(), 2u);
  EXPECT_EQ(pnl[1].fields.at(2), "DU222");
  ASSERT_TRUE(server->wait_for(tws::out::kCancelPnl, 1, kWait));
  EXPECT_EQ(received(tws::out::kCancelPnl).at(0).int_field(1), pnl[0].int_field(1));
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
}

// TWS refusing an order with an error notice, no openOrder: the order still
// comes, as it was placed, rejected; the reason keeps its line.
TEST_F(StreamsTest, AnOrderTwsRejectsComesBackRejected) {
  start_server(FakeTwsOptions{.next_valid_id = 530}, "rejects-orders");
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);
  auto answer = connection.broker->place_order(kAccount, "MSFT", "BUY", "LIMIT", 5, 301.5, "DAY",
                                               std::nullopt, std::nullopt);
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ(*answer, "Order 530 submitted");
  auto rejected = next_orders_of(events, "530");
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->account_id, kAccount);
  ASSERT_EQ(rejected->orders.size(), 1u);
  const Order& order = rejected->orders[0];
  EXPECT_EQ(order.orderId, "530");
  EXPECT_EQ(order.account, kAccount);
  EXPECT_EQ(order.instrument, "MSFT");
  EXPECT_EQ(order.limitPrice, 301.5);
  EXPECT_EQ(order.status, "REJECTED");
  EXPECT_EQ(order.finalStatus, true);
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find(fmt::format(
          "[ibkr] order 530 rejected: 201 {}\n", quendrix::testing::fake_tws::kRejectionReason)),
      std::string::npos);
}

// Order ids from TWS at and past the first request id: the order's refusal
// reaches the order and only it, and the P&L stream, whose request id the
// order would otherwise share, goes on.
TEST_F(StreamsTest, ARefusalOfAnOrderAtTheRequestIdsEndsNoRead) {
  for (const std::int32_t first_id : {1'000'000'000, 1'000'000'001}) {
    SCOPED_TRACE(first_id);
    start_server(FakeTwsOptions{.next_valid_id = first_id}, "rejects-orders");
    BrokerConnection connection = connect();
    ::testing::internal::CaptureStderr();
    EventReceiver events = start_streams(connection);
    ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));
    auto answer = connection.broker->place_order(kAccount, "MSFT", "BUY", "LIMIT", 5, 301.5, "DAY",
                                                 std::nullopt, std::nullopt);
    ASSERT_TRUE(answer) << answer.error().display();
    const std::string id = answer->substr(6, answer->find(' ', 6) - 6);
    auto rejected = next_orders_of(events, id);
    ASSERT_TRUE(rejected);
    const Order& order = rejected->orders.at(0);
    EXPECT_EQ(*answer, fmt::format("Order {} submitted", *order.orderId));
    EXPECT_EQ(order.status, "REJECTED");
    EXPECT_EQ(order.actionCode,
              fmt::format("201 {}", quendrix::testing::fake_tws::kRejectionReason));
    // No request of the session carried the order's id.
    for (const auto& r : server->received()) {
      const bool with_id =
          r.message_id == tws::out::kReqPnl || r.message_id == tws::out::kReqAccountSummary;
      const auto id = r.int_field(r.message_id == tws::out::kReqPnl ? 1 : 2);
      if (with_id) {
        EXPECT_NE(std::to_string(id), *order.orderId);
      }
    }
    // The P&L stream still turns updates into metrics.
    push_pnl(-4.0);
    std::optional<StateEvent::AccountMetrics> later;
    do later = next_of<StateEvent::AccountMetrics>(events);
    while (later && later->metrics.dayNetPl != -4.0);
    EXPECT_TRUE(later);
    close_session(connection);
    EXPECT_TRUE(channel_closes(events));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines.find("reading P&L updates ended early"), std::string::npos) << lines;
  }
}

// A warning on an order that then works is one notice line and the order
// works; an order TWS cancels before confirming it comes back cancelled.
TEST_F(StreamsTest, NoticesForOrdersThatAreNoRefusals) {
  namespace fake = quendrix::testing::fake_tws;
  start_server({}, "order-notices");
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(connection.broker->place_order(kAccount, fake::kWarnedSymbol, "BUY", "LIMIT", 5, 12.5,
                                             "DAY", std::nullopt, std::nullopt));
  auto warned = next_orders_of(events, "1");
  ASSERT_TRUE(warned);
  EXPECT_EQ(warned->orders.at(0).status, "WORKING");
  ASSERT_TRUE(connection.broker->place_order(kAccount, fake::kCheckedSymbol, "BUY", "LIMIT", 5,
                                             12.5, "DAY", std::nullopt, std::nullopt));
  auto checked = next_orders_of(events, "2");
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->orders.at(0).instrument, fake::kCheckedSymbol);
  EXPECT_EQ(checked->orders.at(0).status, "CANCELLED");
  EXPECT_EQ(checked->orders.at(0).limitPrice, 12.5);
  close_session(connection);
  EXPECT_TRUE(channel_closes(events));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("[ibkr] order 1 notice: 399 Order Message: BUY 5 WARN NASDAQ.NMS Warning: "
                       "your order will not be placed at the exchange until 2026-12-16 09:30:00 "
                       "US/Eastern\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("rejected"), std::string::npos) << lines;
}

// Notice texts holding a title change, screen clears and a line break: each
// line that carries one reaches standard error whole, showing them as text.
TEST_F(StreamsTest, NoticeTextsReachStandardErrorAsOneVisibleLineEach) {
  start_server(FakeTwsOptions{.next_valid_id = 530}, "terminal-controls");
  ::testing::internal::CaptureStderr();
  BrokerConnection connection = connect();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(connection.broker->place_order(kAccount, "MSFT", "BUY", "LIMIT", 5, 301.5, "DAY",
                                             std::nullopt, std::nullopt));
  ASSERT_TRUE(next_orders_of(events, "530"));
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  const std::string lines = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(lines.find_first_of("\x1B\x07\r"), std::string::npos) << lines;
  const struct {
    const char* starts;
    const char* ends;
  } wanted[] = {{"[ibkr] reading P&L updates ended early: ", " second line"},
                {"[ibkr] order 530 rejected: ", " reason: no funds"}};
  std::istringstream in(lines);
  std::vector<std::string> shown;
  for (std::string line; std::getline(in, line);) {
    if (line.find("^[]0;peer-title^G^[[2J^[[3J") != std::string::npos) shown.push_back(line);
  }
  EXPECT_EQ(shown.size(), std::size(wanted)) << lines;
  for (const auto& w : wanted) {
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [&w](const std::string& line) {
                              return line.starts_with(w.starts) && line.ends_with(w.ends);
                            }),
              1)
        << w.starts << "\n"
        << lines;
  }
}

// TWS's word on its own link to IB's servers comes as PlatformLink events,
// one line each; its farm notices stay silent.
TEST_F(StreamsTest, TwsLinkNoticesComeAsPlatformLinkEvents) {
  namespace fake = quendrix::testing::fake_tws;
  start_server();
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);
  const int sv = server_version();
  server->push(write::error(sv, {-1, 2104, "Market data farm connection is OK:usfarm", ""}));
  const struct {
    std::int32_t code;
    const char* text;
    bool up;
    bool data_lost;
  } notices[] = {{1100, fake::kLinkLost, false, false},
                 {1101, fake::kRestoredDataLost, true, true},
                 {1100, fake::kLinkLost, false, false},
                 {1102, fake::kRestoredDataMaintained, true, false}};
  for (const auto& n : notices) {
    SCOPED_TRACE(n.code);
    server->push(write::error(sv, {-1, n.code, n.text, ""}));
    auto link = next_of<StateEvent::PlatformLink>(events);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->up, n.up);
    EXPECT_EQ(link->data_lost, n.data_lost);
    EXPECT_EQ(link->notice, fmt::format("{} {}", n.code, n.text));
  }
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find(fmt::format("[ibkr] link notice: 1100 {}\n", fake::kLinkLost)),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("usfarm"), std::string::npos) << lines;
}

// What TWS says of its link during the connect's reads reaches the stream:
// a lost link shows once connected; a word that it is back, while it was
// never lost, changes nothing.
TEST_F(StreamsTest, LinkNoticesOfTheConnectCountWhenTheyChangeTheLink) {
  namespace fake = quendrix::testing::fake_tws;
  const struct {
    const char* scenario;
    std::string first_notice;  // of the first PlatformLink event, a lost link's
  } cases[] = {
      {"link-lost-at-connect", fmt::format("1100 {}", fake::kLinkLost)},
      {"connection-notices", "1100 pushed once connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    start_server({}, c.scenario);
    BrokerConnection connection = connect();
    EventReceiver events = start_streams(connection);
    server->push(write::error(server_version(), {-1, 1100, "pushed once connected", ""}));
    auto link = next_of<StateEvent::PlatformLink>(events);
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->up);
    EXPECT_EQ(link->notice, c.first_notice);
    close_session(connection);
  }
}

TEST_F(StreamsTest, TwsGoingAwayEndsEveryThreadSoTheChannelCloses) {
  // A poll period far beyond the wait: the polling thread must notice the
  // closed session between its pauses, not at its next poll.
  settings.timings.poll_pause = 500ms;
  settings.timings.poll_pauses = 100;
  start_server();
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));
  server->drop_client();
  EXPECT_TRUE(channel_closes(events));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  for (const char* line : kExitLines) EXPECT_NE(lines.find(line), std::string::npos) << line;
  connection.broker->disconnect();
}

// A positions poll that TWS holds does not hold a switch: the state moves to
// the new account at once, long before the read's bound would end the poll.
TEST_F(StreamsTest, ASwitchDuringAHeldPositionsReadIsFollowedAtOnce) {
  start_server(FakeTwsOptions{.managed_accounts = "DU111,DU222"}, "two-accounts");
  settings.timings.read_bound = 60s;
  BrokerConnection connection = connect();
  server->on(tws::out::kReqPositions, [](const Request&, Peer&) {});  // never answered
  EventReceiver events = start_streams(connection);
  // The connect's read, then the poll's, now held.
  ASSERT_TRUE(server->wait_for(tws::out::kReqPositions, 2, kWait));
  ASSERT_TRUE(connection.broker->set_account("DU222"));
  // A third of the bound: room for a machine five times slower.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::optional<std::string> switched_to;
  while (!switched_to && std::chrono::steady_clock::now() < deadline) {
    auto next = events.recv_for(1s);
    const auto* event = std::get_if<StateEvent>(&next);
    if (event == nullptr) continue;
    if (const auto* switched = std::get_if<StateEvent::AccountSwitched>(&event->payload)) {
      switched_to = switched->account_id;
    }
  }
  EXPECT_EQ(switched_to, "DU222");
  connection.broker->disconnect();
}

TEST_F(StreamsTest, AFailedPollKeepsThePositionsShown) {
  start_server();
  // Past the quiet time a session that cut a read must keep before the next.
  settings.timings.read_bound = 400ms;
  BrokerConnection connection = connect();
  server->on(tws::out::kReqPositions, [](const Request&, Peer& peer) {
    const auto contract = quendrix::testing::fake_tws::contract_of({.con_id = 1, .symbol = "AAPL"});
    peer.send(write::position({kAccount, contract, 5, 1}));  // and never the end
  });
  EventReceiver events = start_streams(connection);
  // Three polls, each cut short by the bound: none of them is sent.
  ASSERT_TRUE(server->wait_for(tws::out::kReqPositions, 4, kWait));
  connection.broker->disconnect();
  for (;;) {
    auto next = events.recv_for(kWait);
    auto* event = std::get_if<StateEvent>(&next);
    if (!event) break;
    EXPECT_FALSE(std::holds_alternative<StateEvent::Positions>(event->payload));
  }
}

TEST_F(StreamsTest, AnUnreadableOrderMessageIsReportedAndTheNextOneStillComes) {
  start_server();
  BrokerConnection connection = connect();
  EventReceiver events = start_streams(connection);
  const std::string whole = write::open_order(
      server_version(),
      quendrix::testing::fake_tws::placed_by(broker->client_id(), streamed_market_order(40)));
  ::testing::internal::CaptureStderr();
  server->push(truncated(whole, 12));
  server->push(whole);
  auto orders = next_orders_of(events, "40");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(orders);
  EXPECT_EQ(orders->orders.at(0).instrument, "IBM");
  EXPECT_NE(lines.find("[ibkr] order update dropped: message 5 could not be read: "),
            std::string::npos)
      << lines;
  connection.broker->disconnect();
}

TEST_F(StreamsTest, APnlSubscriptionRefusedByTwsEndsItsThreadWithALine) {
  start_server();
  server->on(tws::out::kReqPnl, [](const Request& r, Peer& peer) {
    peer.send(write::error(peer.server_version(), {r.int_field(1), 321, "Invalid account", ""}));
  });
  BrokerConnection connection = connect();
  // Answers come in order: once this read is back, the refusal has arrived.
  ASSERT_TRUE(connection.broker->open_orders(ListDeadline::max()));
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  const auto reported =
      lines.find("[ibkr] reading P&L updates ended early: TWS error 321: Invalid account\n");
  ASSERT_NE(reported, std::string::npos) << lines;
  EXPECT_NE(lines.find("[ibkr] P&L stream thread exited\n", reported), std::string::npos) << lines;
}

TEST_F(StreamsTest, PnlFiguresFollowTheServerVersion) {
  struct Case {
    int server_version;
    std::optional<double> open_pl;
    double day_closed_pl;
  } cases[] = {{128, std::nullopt, 0.0}, {134, 120.5, 0.0}, {135, 120.5, 10.0}};
  for (const auto& c : cases) {
    start_server(FakeTwsOptions{.server_version = c.server_version, .managed_accounts = kAccount});
    BrokerConnection connection = connect();
    EventReceiver events = start_streams(connection);
    auto metrics = next_of<StateEvent::AccountMetrics>(events);
    ASSERT_TRUE(metrics) << c.server_version;
    EXPECT_EQ(metrics->metrics.openPl, c.open_pl) << c.server_version;
    EXPECT_EQ(metrics->metrics.dayClosedPl, c.day_closed_pl) << c.server_version;
    EXPECT_EQ(metrics->metrics.dayNetPl, 12.5);
    connection.broker->disconnect();
    EXPECT_TRUE(channel_closes(events));
  }
}

// While TWS answers no account summary, the P&L figures come over the last
// summary's, the connect's at first, and no figure shown goes blank; a new
// summary's figures take their place, each figure it lacks kept.
TEST_F(StreamsTest, ASummaryTooLateKeepsTheLastSummaryFigures) {
  start_server();
  BrokerConnection connection = connect();
  auto answer = std::make_shared<std::atomic<bool>>(false);
  server->on(tws::out::kReqAccountSummary, [answer](const Request& r, Peer& peer) {
    if (!*answer) return;  // too late for the read: as if never
    const auto id = r.int_field(2);
    peer.send(write::account_summary({id, kAccount, "EquityWithLoanValue", "88000", "USD"}));
    peer.send(write::account_summary_end(id));
  });
  EventReceiver events = start_streams(connection);
  auto metrics = next_of<StateEvent::AccountMetrics>(events);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->metrics.equity, 99500.0);
  EXPECT_EQ(metrics->metrics.stockBuyingPower, 200000.0);
  EXPECT_EQ(metrics->metrics.initialMargin, 12000.5);
  EXPECT_EQ(metrics->metrics.dayNetPl, 12.5);

  *answer = true;
  push_pnl(-4.0);
  metrics = next_of<StateEvent::AccountMetrics>(events);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->metrics.equity, 88000.0);
  EXPECT_EQ(metrics->metrics.stockBuyingPower, 200000.0);
  EXPECT_EQ(metrics->metrics.dayNetPl, -4.0);
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
}

// TWS sends P&L updates far faster than a summary can be fetched for each:
// the thread takes all that queued up every round, so even a million drain
// and the latest figures show.
TEST_F(StreamsTest, AMillionQueuedPnlUpdatesDrainToTheLatest) {
  start_server();
  BrokerConnection connection = connect();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));
  const auto request_id = received(tws::out::kReqPnl).at(0).int_field(1);
  constexpr int kUpdates = 1'000'000;
  std::string burst;
  for (int i = 1; i <= kUpdates; ++i) {
    burst += write::pnl(server_version(), {request_id, static_cast<double>(i), 1.0, 2.0});
  }
  server->push(burst);
  burst = std::string();
  int events_seen = 0;
  bool latest = false;
  const ::quendrix::testing::WorkBound bound(120s);  // only spent on failure
  while (!latest && !bound.spent()) {
    auto next = events.recv_for(kWait);
    auto* event = std::get_if<StateEvent>(&next);
    if (!event) continue;
    if (auto* metrics = std::get_if<StateEvent::AccountMetrics>(&event->payload)) {
      ++events_seen;
      latest = metrics->metrics.dayNetPl == kUpdates;
    }
  }
  EXPECT_TRUE(latest);
  EXPECT_LT(events_seen, kUpdates / 100) << "one summary per update";
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
}

TEST_F(StreamsTest, AStarterDroppedUncalledCancelsItsPnlSubscription) {
  start_server();
  BrokerConnection connection = connect();
  { auto starter = std::move(connection.stream_starter); }
  EXPECT_TRUE(server->wait_for(tws::out::kCancelPnl, 1, kWait));
  connection.broker->disconnect();
  EXPECT_TRUE(server->wait_for_disconnect(kWait));
}

}  // namespace
}  // namespace quendrix::ibkr
