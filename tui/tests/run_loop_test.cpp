#include "app/loop/run_loop.h"

#include <atomic>
#include <chrono>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_harness.h"
#include "draw_probe.h"
#include "scripted_console.h"

namespace quendrix {
namespace {

using testing::account;
using testing::AppHarness;
using testing::DebugLogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::order;
using testing::position;
using testing::ScriptedConsole;

// A connect result waiting on the app's connect channel.
void deliver(App& app, ConnectResult result) {
  auto [sender, receiver] = sync::make_channel<ConnectResult>();
  (void)sender.send(std::move(result));
  app.connect_rx = std::move(receiver);
  app.connecting = true;
}

AppState state_with_account(std::string id) {
  AppState state = AppState::create();
  state.apply(StateEvent::Accounts{{account(id)}, account(id)});
  return state;
}

TEST(TakeConnectResult, WorkerThatEndedWithoutSendingAndFailedConnect) {
  const struct {
    bool send;
    std::string status;
    std::string debug;
  } cases[] = {
      {false, "Connection thread died", ""},
      {true, "Connection failed: config error: gateway refused",
       "connection failed: config error: gateway refused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    DebugLogCapture log;
    AppHarness h;
    {
      auto [sender, receiver] = sync::make_channel<ConnectResult>();
      if (c.send) (void)sender.send(std::unexpected(CoreError::config("gateway refused")));
      h.app.connect_rx = std::move(receiver);
    }
    h.app.connecting = true;
    take_connect_result(h.app);
    EXPECT_EQ(h.app.status_line, c.status);
    EXPECT_FALSE(h.app.connecting);
    EXPECT_FALSE(h.app.connect_rx);
    EXPECT_FALSE(h.app.broker_handle);
    EXPECT_EQ(h.logger->starts, 0);
    EXPECT_EQ(log.text(), c.debug);
  }
}

TEST(TakeConnectResult, NothingYetLeavesTheConnectRunning) {
  AppHarness h;
  auto [sender, receiver] = sync::make_channel<ConnectResult>();
  h.app.connect_rx = std::move(receiver);
  h.app.connecting = true;
  h.app.status_line = "Connecting to dxTrade…";
  take_connect_result(h.app);
  EXPECT_TRUE(h.app.connecting);
  EXPECT_TRUE(h.app.connect_rx);
  EXPECT_EQ(h.app.status_line, "Connecting to dxTrade…");
}

TEST(TakeConnectResult, StartedStreamHoldsTheBrokerAndStartsALogger) {
  DebugLogCapture log;
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>("dxtrade");
  FakeStream stream = fake_stream();
  deliver(h.app, BrokerConnection{state_with_account("A1"), broker, std::move(stream.starter)});

  take_connect_result(h.app);

  EXPECT_EQ(h.app.status_line, "Connected to dxtrade");
  EXPECT_EQ(h.app.broker_label, "dxtrade");
  EXPECT_EQ(h.app.app_state, state_with_account("A1"));
  EXPECT_EQ(*stream.starts, 1);
  ASSERT_TRUE(h.app.broker_handle);
  EXPECT_TRUE(h.app.event_rx);
  EXPECT_FALSE(h.app.connecting);
  EXPECT_FALSE(h.app.connect_rx);
  EXPECT_EQ(h.logger->starts, 1);
  EXPECT_TRUE(h.app.order_log_tx);
  EXPECT_EQ(log.text(), "connected to dxtrade\n");
  // The held handle drives the connection's broker.
  (void)h.app.broker_handle->positions(ListDeadline::max());
  EXPECT_THAT(broker->operations(), ElementsAre("name", "positions"));
}

TEST(TakeConnectResult, ListsTheConnectCouldNotReadWholeAreNamed) {
  AppHarness h;
  FakeStream stream = fake_stream();
  deliver(h.app, BrokerConnection{AppState::create(), std::make_shared<FakeBroker>("ibkr"),
                                  std::move(stream.starter),
                                  "positions incomplete (TWS did not end the answer in time)"});
  take_connect_result(h.app);
  EXPECT_EQ(h.app.status_line,
            "Connected to ibkr; positions incomplete (TWS did not end the answer in time): press r "
            "to read again");
}

TEST(TakeConnectResult, StreamThatFailsKeepsStateAndLabelButDropsTheBroker) {
  DebugLogCapture log;
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>("ibkr");
  const std::weak_ptr<FakeBroker> watched = broker;
  AppState state = state_with_account("U1");
  state.positions = {position("AAA")};
  deliver(h.app, BrokerConnection{state, std::move(broker),
                                  failing_stream_starter(CoreError::io("no socket"))});

  take_connect_result(h.app);

  EXPECT_EQ(h.app.status_line, "Stream failed: IO error: no socket");
  EXPECT_EQ(h.app.broker_label, "ibkr");
  EXPECT_EQ(h.app.app_state, state);
  EXPECT_FALSE(h.app.broker_handle);
  EXPECT_FALSE(h.app.event_rx);
  EXPECT_FALSE(h.app.connecting);
  EXPECT_EQ(h.logger->starts, 1);
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(log.text(), "stream failed: IO error: no socket\n");
  // Refresh needs a held broker.
  EXPECT_NE(h.app.handle_key(term::KeyEvent::character(U'r')), KeyOutcome::Quit);
  EXPECT_EQ(h.app.status_line, "Not connected");
}

// A test that looks at the whole queue drains it without the pass's time
// budget, which a loaded machine can use up on the first event.
void drain_all(App& app) { drain_events(app, std::chrono::hours(1)); }

// Order ids of the orders table, top row first.
std::vector<std::string> row_ids(const App& app) {
  std::vector<std::string> ids;
  for (std::size_t row = 0; row < app.order_map.size(); ++row)
    ids.push_back(app.order_map.row(row).orderId.value_or("?"));
  return ids;
}

TEST(DrainEvents, OrdersEventsReachTheLoggerAndTheStoreInArrivalOrder) {
  AppHarness h;
  h.start_logger();
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  const std::vector<StateEvent> events = {
      StateEvent::Orders{"", {order("1", "t1")}},
      StateEvent::Positions{"", {position("AAA")}},
      StateEvent::Tick{},
      StateEvent::Orders{"", {order("2", "t2"), order("3", "t3")}},
  };
  AppState expected = AppState::create();
  for (const auto& event : events) {
    (void)sender.send(event);
    expected.apply(event);
  }

  drain_all(h.app);

  // The orders moved on into the order map; the rest of the store is as applied.
  EXPECT_THAT(row_ids(h.app), ElementsAre("3", "2", "1"));
  expected.orders.clear();
  EXPECT_EQ(h.app.app_state, expected);
  EXPECT_THAT(testing::batch_texts(h.logged()), ElementsAre(":1", ":2,3"));
}

// The order entry's "Sent: Order N submitted" gives way to the refusal or
// the cancel of order N; other orders, other states and other messages leave it.
TEST(DrainEvents, ARefusalReplacesTheOrderEntrysSentMessage) {
  const auto refused = [](const char* id, const char* status, std::optional<std::string> why) {
    Order o = order(id, "t");
    o.status = status;
    o.actionCode = std::move(why);
    return o;
  };
  const struct {
    const char* name;
    Mode mode;
    const char* message;
    Order update;
    const char* shown;
  } cases[] = {
      {"its refusal", Mode::OrderEntry, "Sent: Order 5 submitted",
       refused("5", "REJECTED", "201 Order rejected - reason: no funds"),
       "Rejected: 201 Order rejected - reason: no funds"},
      {"a refusal without words", Mode::OrderEntry, "Sent: Order 5 submitted",
       refused("5", "REJECTED", std::nullopt), "Rejected"},
      {"another order's", Mode::OrderEntry, "Sent: Order 5 submitted",
       refused("15", "REJECTED", "201 no"), "Sent: Order 5 submitted"},
      {"the order working", Mode::OrderEntry, "Sent: Order 5 submitted",
       refused("5", "WORKING", std::nullopt), "Sent: Order 5 submitted"},
      {"another message", Mode::OrderEntry, "Enter valid price", refused("5", "REJECTED", "201 no"),
       "Enter valid price"},
      {"the dialog closed", Mode::Normal, "Sent: Order 5 submitted",
       refused("5", "REJECTED", "201 no"), "Sent: Order 5 submitted"},
      {"its cancel with TWS's reason", Mode::OrderEntry, "Sent: Order 5 submitted",
       refused("5", "CANCELLED", "202 Order Canceled - reason:price outside the limits"),
       "Cancelled: 202 Order Canceled - reason:price outside the limits"},
      {"its cancel before the reason", Mode::OrderEntry, "Sent: Order 5 submitted",
       refused("5", "CANCELLED", std::nullopt), "Cancelled: Order 5"},
      {"the reason after the cancel", Mode::OrderEntry, "Cancelled: Order 5",
       refused("5", "CANCELLED", "202 Order Canceled - reason:"),
       "Cancelled: 202 Order Canceled - reason:"},
      {"another order's cancel", Mode::OrderEntry, "Cancelled: Order 5",
       refused("15", "CANCELLED", "202 no"), "Cancelled: Order 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto [sender, receiver] = make_event_channel();
    h.app.event_rx = std::move(receiver);
    h.app.mode = c.mode;
    h.app.order_entry.message = c.message;
    (void)sender.send(StateEvent::Orders{"", {order("4", "t"), c.update}});
    drain_all(h.app);
    EXPECT_EQ(h.app.order_entry.message, c.shown);
  }
}

// TWS losing its link to the broker's servers: the header says so until TWS
// says it is back, whatever status text comes between; the footer tells each
// change, and asks for a refresh when the data of the time between is lost.
TEST(DrainEvents, APlatformLinkLostShowsInTheHeaderUntilItIsBack) {
  AppHarness h;
  h.app.broker_handle = std::make_shared<FakeBroker>("ibkr");
  h.app.broker_label = "ibkr";
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  const auto badge = [&h] {
    const auto header = testing::draw_probe::runs(testing::draw_probe::draw(h.app, 120, 20), 0);
    return header.back().first + "/" + header.back().second;
  };
  const struct {
    StateEvent::PlatformLink link;
    const char* status;
    const char* badge;
  } steps[] = {
      {{.up = false,
        .notice = "1100 Connectivity between IB and Trader Workstation has been lost."},
       "TWS link lost: 1100 Connectivity between IB and Trader Workstation has been lost.",
       " TWS LINK LOST /white on red bold"},
      {{.up = true, .notice = "1102 Connectivity restored - data maintained."},
       "TWS link restored: 1102 Connectivity restored - data maintained.",
       " CONNECTED /black on green bold"},
      {{.up = false, .notice = "1100 lost"},
       "TWS link lost: 1100 lost",
       " TWS LINK LOST /white on red bold"},
      {{.up = true, .data_lost = true, .notice = "1101 Connectivity restored - data lost."},
       "TWS link restored: 1101 Connectivity restored - data lost. — press r to read again",
       " CONNECTED /black on green bold"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.status);
    (void)sender.send(step.link);
    drain_all(h.app);
    EXPECT_EQ(h.app.status_line, step.status);
    EXPECT_EQ(badge(), step.badge);
    h.app.status_line = "Refreshed";  // the next message takes the footer
    EXPECT_EQ(badge(), step.badge);
  }
}

TEST(DrainEvents, WithoutALoggerOrdersAreAppliedOnly) {
  AppHarness h;
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  (void)sender.send(StateEvent::Orders{"", {order("1", "t1")}});
  drain_all(h.app);
  EXPECT_THAT(row_ids(h.app), ElementsAre("1"));
}

// Under a flood a pass stops applying once its budget is used up, so the
// screen and the keys get their turn; the rest waits in the channel and the
// waker stays signalled, so the next wait does not sleep on it.
TEST(DrainEvents, AUsedUpBudgetLeavesTheRestForTheNextPass) {
  AppHarness h;
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  for (const char* id : {"1", "2", "3"}) (void)sender.send(StateEvent::Orders{"", {order(id, id)}});
  h.app.waker->clear();

  drain_events(h.app, std::chrono::nanoseconds(0));
  EXPECT_THAT(row_ids(h.app), ElementsAre("1"));
  EXPECT_TRUE(h.app.waker->signalled());

  h.app.waker->clear();
  drain_all(h.app);
  EXPECT_THAT(row_ids(h.app), ElementsAre("3", "2", "1"));
  EXPECT_FALSE(h.app.waker->signalled());
}

// The adapter's threads ended (the platform closed the push channel, TWS
// quit): the first pass that finds the event channel closed says so once;
// the broker stays held, so "d" then disconnects as usual.
TEST(DrainEvents, EndedEventStreamIsReportedOnceAndTheBrokerStaysHeld) {
  DebugLogCapture log;
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>("fake");
  FakeStream stream = fake_stream();
  deliver(h.app, BrokerConnection{AppState::create(), broker, std::move(stream.starter)});
  take_connect_result(h.app);
  (void)stream.sender.send(StateEvent::Positions{"", {position("AAA")}});
  { EventSender gone = std::move(stream.sender); }

  drain_all(h.app);
  EXPECT_EQ(h.app.app_state.positions.size(), 1u) << "events sent before the end still count";
  EXPECT_EQ(h.app.status_line, "Broker stream ended — press d, then c to reconnect");
  EXPECT_EQ(log.text(), "connected to fake\nbroker stream ended\n");
  EXPECT_TRUE(h.app.broker_handle);
  EXPECT_TRUE(h.app.event_rx);

  h.app.status_line = "Order placed";
  drain_all(h.app);
  EXPECT_EQ(h.app.status_line, "Order placed");

  EXPECT_NE(h.app.handle_key(term::KeyEvent::character(U'd')), KeyOutcome::Quit);
  EXPECT_EQ(h.app.status_line, "Disconnected");
  EXPECT_THAT(broker->operations(), ::testing::Contains("disconnect"));
}

// Once the stream has ended, what a refresh or an account switch would bring
// can no longer arrive: "r" refreshes only lists the broker reads on request,
// and no switch is made, so the screen never shows one account while orders
// go to another.
TEST(DrainEvents, KeysWhoseOutcomeComesOnTheStreamSayItEnded) {
  using term::KeyCode;
  using term::KeyEvent;
  const CoreError failure = CoreError::http("502 bad gateway");
  const struct {
    const char* name;
    Mode mode;
    KeyEvent key;
    bool lists;
    bool reads_fail;
    std::vector<std::string> calls;
    std::string status;
  } cases[] = {
      {"r, a broker that lists",
       Mode::Normal,
       KeyEvent::character(U'r'),
       true,
       false,
       {"positions", "open_orders"},
       "Lists refreshed; stream ended — press d, then c to reconnect"},
      {"r, reads fail",
       Mode::Normal,
       KeyEvent::character(U'r'),
       true,
       true,
       {"positions"},
       "Refresh error: HTTP error: 502 bad gateway"},
      {"r, a broker that only pushes",
       Mode::Normal,
       KeyEvent::character(U'r'),
       false,
       false,
       {},
       "Stream ended: nothing refreshed — press d, then c to reconnect"},
      {"a",
       Mode::Normal,
       KeyEvent::character(U'a'),
       true,
       false,
       {},
       "Stream ended: no account switch — press d, then c to reconnect"},
      {"Enter in a switcher opened before the end",
       Mode::SwitchAccount,
       KeyEvent::key(KeyCode::Enter),
       false,
       false,
       {},
       "Stream ended: no account switch — press d, then c to reconnect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto broker = std::make_shared<FakeBroker>("fake");
    broker->edit_script([&](FakeBrokerScript& s) {
      s.lists_positions_and_orders = c.lists;
      s.positions = std::vector<Position>{position("READ")};
      if (c.reads_fail) s.positions = std::unexpected(failure);
    });
    FakeStream stream = fake_stream();
    AccountInfo paper = account("P2");
    paper.paperMoney = true;
    AppState state = state_with_account("P1");
    state.apply(StateEvent::Accounts{{account("P1"), paper}, account("P1")});
    deliver(h.app, BrokerConnection{std::move(state), broker, std::move(stream.starter)});
    take_connect_result(h.app);
    { EventSender gone = std::move(stream.sender); }
    drain_all(h.app);
    ASSERT_TRUE(h.app.stream_ended);
    broker->clear_calls();
    h.app.mode = c.mode;
    h.app.switcher_account = "P2";

    dispatch_key(h.app, c.key);

    EXPECT_EQ(broker->operations(), c.calls);
    EXPECT_EQ(h.app.status_line, c.status);
    EXPECT_EQ(h.app.mode, Mode::Normal);
    EXPECT_EQ(h.app.app_state.current_account_id(), "P1");
  }
}

// The connection badge at the end of a drawn header.
std::string badge_of(const term::Buffer& frame) {
  const testing::draw_probe::Runs header = testing::draw_probe::runs(frame, 0);
  return header.empty() ? "" : header.back().first + "/" + header.back().second;
}

// A push channel that sends its snapshot and closes at once, through the
// whole loop: from the first frame after the end until "d" the badge says the
// stream ended, whatever status text replaces the notice; every "d", "c"
// starts over, and only a stream that stays open shows CONNECTED.
TEST(Run, AnEndedStreamKeepsItsBadgeUntilDisconnect) {
  AppHarness h;
  h.app.refresh_ms = 10;
  std::atomic<bool> stays_open = false;
  std::vector<EventSender> open_streams;  // touched by the connect worker only
  h.app.services.connect.dxtrade = [&](const Config&) -> ConnectResult {
    FakeStream stream = fake_stream();
    (void)stream.sender.send(StateEvent::Positions{"", {position("AAA")}});
    if (stays_open) open_streams.push_back(std::move(stream.sender));
    return BrokerConnection{AppState::create(), std::make_shared<FakeBroker>("dxtrade"),
                            std::move(stream.starter)};
  };
  ScriptedConsole console;
  console.wait_for_real(true);
  std::vector<std::string> badges;  // each change once
  console.on_draw([&badges](const term::Buffer& frame) {
    if (badges.empty() || badges.back() != badge_of(frame)) badges.push_back(badge_of(frame));
  });
  term::Terminal terminal(console);
  // Types `key`, then runs passes until a frame drawn after it shows `badge`.
  auto type = [&](char32_t key, const std::string& badge) {
    console.push_char(key);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      ASSERT_TRUE(run_pass(h.app, terminal, console));
    } while ((console.pending() > 0 || h.app.screen_stale || h.app.connecting ||
              badge_of(console.last_frame()) != badge) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(badge_of(console.last_frame()), badge) << "after " << static_cast<char>(key);
  };
  const std::string ended = " STREAM ENDED /white on red bold";
  const std::string disconnected = " DISCONNECTED /white on red bold";
  const std::string connecting = " CONNECTING… /black on yellow bold";
  const std::string connected = " CONNECTED /black on green bold";
  const auto footer = [&console] { return console.last_frame().row_text(23); };

  type(U'c', ended);
  EXPECT_THAT(footer(), HasSubstr("Broker stream ended — press d, then c to reconnect"));
  type(U'j', ended);
  type(U'r', ended);
  EXPECT_THAT(footer(), HasSubstr(" Lists refreshed; stream ended "));
  type(U'd', disconnected);
  type(U'c', ended);
  type(U'd', disconnected);
  stays_open = true;
  type(U'c', connected);
  // CONNECTING lasts only as long as the connect, which a loaded machine may
  // finish before the next frame. A frame drawn before the pass that finds
  // the end may show CONNECTED for a moment (the stream did run until then);
  // once ended, nothing but "d" ends it.
  std::vector<std::string> lasting;
  for (std::size_t i = 0; i < badges.size(); ++i) {
    const bool ended_next = i + 1 < badges.size() && badges[i + 1] == ended;
    if (badges[i] == connecting || (badges[i] == connected && ended_next)) continue;
    if (lasting.empty() || lasting.back() != badges[i]) lasting.push_back(badges[i]);
  }
  EXPECT_THAT(lasting,
              ElementsAre(disconnected, ended, disconnected, ended, disconnected, connected));
}

TEST(DrainEvents, ClosedEventChannelWithoutABrokerSaysNothing) {
  AppHarness h;
  {
    auto [sender, receiver] = make_event_channel();
    (void)sender.send(StateEvent::Positions{"", {position("AAA")}});
    h.app.event_rx = std::move(receiver);
  }
  h.app.status_line = "Stream failed: x";
  drain_all(h.app);
  EXPECT_TRUE(h.app.event_rx);
  EXPECT_EQ(h.app.status_line, "Stream failed: x");
  EXPECT_EQ(h.app.app_state.positions.size(), 1u);
}

// Pass by pass: each new list is merged once and then held by the map alone,
// a map emptied by an account switch stays empty until new orders arrive
// (the old account's last list is not taken again), and every Orders event
// of a pass is merged, not only the last.
TEST(MergeOrders, EveryEventsListAndAnEmptiedMapAreMerged) {
  AppHarness h;
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  auto pass = [&h] {
    drain_all(h.app);
    h.app.merge_orders();
    std::string text;
    for (std::size_t row = 0; row < h.app.order_map.size(); ++row) {
      const Order& o = h.app.order_map.row(row);
      text += *o.orderId + ":" + o.status.value_or("-") + " ";
    }
    return text;
  };
  (void)sender.send(StateEvent::Orders{"", {order("1", "t1", "X", "WORKING")}});
  EXPECT_EQ(pass(), "1:WORKING ");
  (void)sender.send(StateEvent::Orders{"", {order("2", "t2"), order("1", "t3", "X", "FILLED")}});
  EXPECT_EQ(pass(), "1:FILLED 2:- ");
  EXPECT_EQ(pass(), "1:FILLED 2:- ");
  EXPECT_TRUE(h.app.app_state.orders.empty());
  h.app.order_map.clear();
  EXPECT_EQ(pass(), "");
  (void)sender.send(StateEvent::Orders{"", {}});
  EXPECT_EQ(pass(), "");
  // A burst of one-order events in one pass: every order reaches the map.
  (void)sender.send(StateEvent::Orders{"", {order("3", "t4")}});
  (void)sender.send(StateEvent::PriceUpdate{Quote{.bid = 1, .symbol = "X"}});
  (void)sender.send(StateEvent::Orders{"", {order("4", "t5")}});
  EXPECT_EQ(pass(), "4:- 3:- ");
}

// Pushed lists, drained in one pass: the chosen position is followed to its
// new row, or, once it has left the list, nothing is chosen (never a
// neighbour), even when it comes back within the same pass.
TEST(DrainEvents, TheSelectedPositionIsFollowedOrGone) {
  const auto listed = [](std::vector<std::string> symbols) {
    std::vector<Position> positions;
    for (std::string& symbol : symbols) positions.push_back(position(std::move(symbol)));
    return StateEvent::Positions{"A1", std::move(positions)};
  };
  const struct {
    const char* name;
    std::vector<StateEvent::Positions> pushed;
    std::optional<std::size_t> row;
  } cases[] = {
      {"one pushed in front", {listed({"NEW", "EURUSD", "XAUUSD"})}, 2},
      {"reordered", {listed({"XAUUSD", "EURUSD"})}, 0},
      {"closed", {listed({"EURUSD"})}, std::nullopt},
      {"all closed", {listed({})}, std::nullopt},
      {"closed and opened again", {listed({"EURUSD"}), listed({"EURUSD", "XAUUSD"})}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.app.app_state = state_with_account("A1");
    h.app.app_state.positions = {position("EURUSD"), position("XAUUSD")};
    h.app.select_position_row(1);
    auto [sender, receiver] = make_event_channel();
    h.app.event_rx = std::move(receiver);
    for (const auto& list : c.pushed) (void)sender.send(list);

    drain_all(h.app);

    EXPECT_EQ(h.app.selected_position_row(), c.row);
    const Position* selected = h.app.selected_position();
    EXPECT_EQ(selected != nullptr ? selected->symbol : std::nullopt,
              c.row ? std::optional<std::string>("XAUUSD") : std::nullopt);
  }
}

TEST(FollowActiveSymbol, SelectedRowOfTheFocusedTable) {
  const struct {
    const char* name;
    Focus focus;
    std::optional<std::size_t> selected;
    std::optional<std::string> active;
    bool broker;
    std::optional<std::string> expected;
    bool subscribed;
    std::string debug;
  } cases[] = {
      {"new symbol, connected", Focus::Positions, 0, "OLD", true, "AAA", true,
       "active symbol → AAA\n"},
      {"new symbol, disconnected", Focus::Positions, 0, std::nullopt, false, "AAA", false,
       "active symbol → AAA\n"},
      {"same symbol again", Focus::Positions, 0, "AAA", true, "AAA", false, ""},
      {"row without a symbol", Focus::Positions, 1, "OLD", true, "OLD", false, ""},
      {"empty symbol text", Focus::Positions, 2, "OLD", true, "", true, "active symbol → \n"},
      {"no selection", Focus::Positions, std::nullopt, "OLD", true, "OLD", false, ""},
      {"selection past the end", Focus::Positions, 9, "OLD", true, "OLD", false, ""},
      // Order rows are newest first: row 0 is the order of time t2.
      {"orders table", Focus::Orders, 0, "OLD", true, "NEW", true, "active symbol → NEW\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLogCapture log;
    AppHarness h;
    auto broker = std::make_shared<FakeBroker>();
    if (c.broker) h.app.broker_handle = broker;
    h.app.app_state.positions = {position("AAA"), position(std::nullopt), position("")};
    h.app.order_map.merge(order("1", "t1", "OLDER"));
    h.app.order_map.merge(order("2", "t2", "NEW"));
    h.app.focus = c.focus;
    if (c.focus == Focus::Orders) {
      h.app.select_order_row(c.selected);
    } else {
      h.app.select_position_row(c.selected);
    }
    h.app.active_symbol = c.active;

    h.app.follow_active_symbol();

    EXPECT_EQ(h.app.active_symbol, c.expected);
    if (c.subscribed) {
      EXPECT_THAT(broker->calls(),
                  ElementsAre(BrokerCall{"subscribe_quotes", {"[\"" + *c.expected + "\"]"}}));
    } else {
      EXPECT_THAT(broker->calls(), IsEmpty());
    }
    EXPECT_EQ(log.text(), c.debug);
  }
}

// An idle pass builds no frame; an event, any input or a new console size
// makes the next pass build one.
TEST(RunPass, AFrameIsBuiltOnlyAfterSomethingArrived) {
  AppHarness h;
  h.app.refresh_ms = 0;
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  ScriptedConsole console;
  term::Terminal terminal(console);
  auto pass = [&] {
    EXPECT_TRUE(run_pass(h.app, terminal, console));
    return console.draw_calls();
  };
  EXPECT_EQ(pass(), 1u);
  EXPECT_EQ(pass(), 1u);
  (void)sender.send(StateEvent::Positions{"", {position("AAA")}});
  EXPECT_EQ(pass(), 2u);
  EXPECT_TRUE(console.last_frame().find("AAA"));
  EXPECT_EQ(pass(), 2u);
  console.push(term::ResizeEvent{80, 24});  // read after this pass's frame
  EXPECT_EQ(pass(), 2u);
  EXPECT_EQ(pass(), 3u);
  console.set_size({100, 30});
  EXPECT_EQ(pass(), 4u);
  EXPECT_EQ(console.last_frame().area(), (term::Rect{0, 0, 100, 30}));
  EXPECT_EQ(pass(), 4u);
}

TEST(Run, OnlyKeyPressesAreDispatched) {
  AppHarness h;
  ScriptedConsole console;
  const term::KeyEvent q = term::KeyEvent::character(U'q');
  term::KeyEvent released = q;
  released.kind = term::KeyKind::Release;
  term::KeyEvent repeated = q;
  repeated.kind = term::KeyKind::Repeat;
  console.push_key(released)
      .push_key(repeated)
      .push(term::PasteEvent{"q"})
      .push(term::ResizeEvent{100, 30})
      .push_char(U'q');

  ASSERT_TRUE(h.app.run(console));

  EXPECT_EQ(console.waits(), 5u);
  EXPECT_EQ(console.draw_calls(), 5u);
  EXPECT_TRUE(console.restored());
  EXPECT_EQ(h.app.status_line, "Disconnected");
}

TEST(Run, QuitDisconnectsThenRestoresTheConsole) {
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>();
  h.app.broker_handle = broker;
  h.start_logger();
  h.app.refresh_ms = 0;
  ScriptedConsole console;
  console.push_char(U'q', term::Modifiers{.shift = false, .ctrl = false, .alt = true});

  ASSERT_TRUE(h.app.run(console));

  EXPECT_THAT(broker->operations(), ElementsAre("disconnect"));
  EXPECT_THAT(testing::batch_texts(h.logged()), IsEmpty());
  EXPECT_EQ(console.restore_calls(), 1);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_THAT(console.wait_timeouts(), ElementsAre(std::chrono::milliseconds(0)));
}

// A stop signal ends the loop after the pass it came in, as "q" would.
TEST(Run, AStopRequestEndsTheLoopLikeQuit) {
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>();
  h.app.broker_handle = broker;
  h.app.refresh_ms = 0;
  int passes = 0;
  h.app.services.stop_requested = [&passes] { return ++passes == 3; };
  ScriptedConsole console;

  ASSERT_TRUE(h.app.run(console));

  EXPECT_EQ(passes, 3);
  EXPECT_THAT(broker->operations(), ElementsAre("disconnect"));
  EXPECT_EQ(console.restore_calls(), 1);
  EXPECT_EQ(h.app.status_line, "Disconnected");
}

TEST(Run, TerminalFailureRestoresTheConsoleWithoutDisconnecting) {
  const struct {
    const char* name;
    bool fail_input;
  } cases[] = {{"input", true}, {"draw", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto broker = std::make_shared<FakeBroker>();
    h.app.broker_handle = broker;
    h.app.status_line = "Connected to fake";
    ScriptedConsole console;
    if (c.fail_input) {
      console.push_error("the terminal input has ended");
    } else {
      console.fail_draw(term::TermError{"the terminal input has ended"});
    }

    const auto ran = h.app.run(console);

    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message, "the terminal input has ended");
    EXPECT_TRUE(console.restored());
    EXPECT_TRUE(console.cursor_visible());
    EXPECT_THAT(broker->operations(), IsEmpty());
    EXPECT_EQ(h.app.status_line, "Connected to fake");
  }
}

TEST(Run, RestoreFailureAfterQuitIsReported) {
  AppHarness h;
  ScriptedConsole console;
  console.push_char(U'q');
  console.fail_restore(term::TermError{"cannot switch raw mode off"});
  const auto ran = h.app.run(console);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message, "cannot switch raw mode off");
}

TEST(Run, KeysTypedWhileABrokerOperationBlockedAreDropped) {
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>();
  h.app.broker_handle = broker;
  h.app.app_state.positions = {position("AAA", "P1")};
  h.app.select_position_row(0);
  ScriptedConsole console;
  // The second and third "x" come in while the first close is under way.
  console.push_char(U'x').push_char(U'x').push_char(U'x').push_discard_marker();
  console.push_char(U'q');

  ASSERT_TRUE(h.app.run(console));

  EXPECT_EQ(console.discard_calls(), 1);
  EXPECT_THAT(broker->operations(), ElementsAre("close_position", "disconnect"));
}

// A "q" typed while a broker call ran is not dropped with the other keys
// where normal mode would have read it: the program quits once the call has
// returned. In a dialog still open after the call it was a letter, and goes
// with the rest.
TEST(Run, AQuitTypedWhileABrokerOperationBlockedQuitsAfterItInNormalMode) {
  using term::KeyEvent;
  const KeyEvent alt_q = KeyEvent::character(U'q', {.alt = true});
  const KeyEvent esc = KeyEvent::key(term::KeyCode::Esc);
  const std::vector<KeyEvent> close_then_quit = {KeyEvent::character(U'x'),
                                                 KeyEvent::character(U'q')};
  const struct {
    const char* name;
    Mode mode;
    std::vector<KeyEvent> typed_during_call;
    // Typed after the call, had the run gone on.
    std::vector<KeyEvent> after_call;
    std::vector<std::string> operations;
  } cases[] = {
      {"x then q, normal mode",
       Mode::Normal,
       {KeyEvent::character(U'x'), KeyEvent::character(U'q')},
       close_then_quit,
       {"close_position", "disconnect"}},
      {"Alt+q, normal mode",
       Mode::Normal,
       {alt_q},
       close_then_quit,
       {"close_position", "disconnect"}},
      // The dialog stays open after Enter: the run goes on, Esc closes it.
      {"qcom after Enter in the order entry",
       Mode::OrderEntry,
       {KeyEvent::character(U'q'), KeyEvent::character(U'c'), KeyEvent::character(U'o'),
        KeyEvent::character(U'm')},
       {esc, KeyEvent::character(U'x'), KeyEvent::character(U'q')},
       {"place_order", "close_position", "disconnect"}},
      // Not a quit: Q, and q released; the run goes on to the key after.
      {"Q and a released q",
       Mode::Normal,
       {KeyEvent::character(U'Q'), KeyEvent{term::KeyCode::Char, U'q', {}, term::KeyKind::Release}},
       close_then_quit,
       {"close_position", "close_position", "disconnect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto broker = std::make_shared<FakeBroker>();
    h.app.broker_handle = broker;
    h.app.app_state.positions = {position("AAA", "P1")};
    h.app.select_position_row(0);
    h.app.mode = c.mode;
    h.app.order_entry.symbol = "AAA";
    h.app.order_entry.quantity = "1";
    h.app.order_entry.price = "2";
    ScriptedConsole console;
    console.push_key(c.mode == Mode::Normal ? KeyEvent::character(U'x')
                                            : KeyEvent::key(term::KeyCode::Enter));
    for (const KeyEvent& key : c.typed_during_call) console.push_key(key);
    console.push_discard_marker();
    for (const KeyEvent& key : c.after_call) console.push_key(key);

    ASSERT_TRUE(h.app.run(console));

    EXPECT_EQ(broker->operations(), c.operations);
    EXPECT_TRUE(console.restored());
  }
}

// A push drained in the pass that reads the key re-sorts the orders: the key
// acts on the order that was chosen, not on the one now on its row.
TEST(Run, AKeyActsOnTheChosenOrderWhenAPushCameInTheSamePass) {
  const struct {
    const char* name;
    Order pushed;
    std::string cancelled;
  } cases[] = {
      {"a newer order", order("1004", "t4", "EURUSD"), "1002"},
      {"1002 itself at a newer time", order("1002", "t5", "US30"), "1002"},
      {"1001 at a newer time", order("1001", "t5", "GBPUSD"), "1002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    auto broker = std::make_shared<FakeBroker>();
    h.app.broker_handle = broker;
    h.app.app_state = state_with_account("A1");
    h.app.order_map_account = "A1";  // the rows below are A1's
    h.app.order_map.merge(order("1001", "t1", "GBPUSD"));
    h.app.order_map.merge(order("1002", "t2", "US30"));
    h.app.order_map.merge(order("1003", "t3", "XAUUSD"));
    h.app.focus = Focus::Orders;
    h.app.select_order_row(1);
    auto [sender, receiver] = make_event_channel();
    h.app.event_rx = std::move(receiver);
    (void)sender.send(StateEvent::Orders{"A1", {c.pushed}});
    ScriptedConsole console;
    console.push_char(U'x').push_char(U'q');

    ASSERT_TRUE(h.app.run(console));

    ASSERT_FALSE(broker->calls().empty());
    EXPECT_EQ(broker->calls().front(), (BrokerCall{"cancel_order", {"A1", c.cancelled}}));
  }
}

TEST(Run, KeysThatDoNotReachTheBrokerKeepTheInput) {
  AppHarness h;
  h.app.broker_handle = std::make_shared<FakeBroker>();
  h.app.app_state.positions = {position("AAA"), position("BBB")};
  ScriptedConsole console;
  console.push_char(U'j').push_char(U'j').push_discard_marker().push_char(U'q');

  ASSERT_TRUE(h.app.run(console));

  EXPECT_EQ(console.discard_calls(), 0);
  EXPECT_EQ(console.waits(), 3u);
}

// Every handler says whether it called the broker; the run loop drops typed-ahead
// input on that word alone, so a path that calls without saying would let a held
// key repeat an order.
TEST(DispatchKey, SaysBrokerCalledExactlyWhenTheBrokerWasCalled) {
  using term::KeyCode;
  using term::KeyEvent;
  const auto orders_focused = [](App& app) {
    app.app_state = state_with_account("U1");
    app.app_state.apply(StateEvent::Orders{"U1", {order("O1", "2024-01-01T00:00:00Z")}});
    app.merge_orders();
    app.focus = Focus::Orders;
  };
  const auto entering = [](const char* symbol, OrderEntryField field) {
    return [symbol, field](App& app) {
      app.mode = Mode::OrderEntry;
      app.order_entry.symbol = symbol;
      app.order_entry.quantity = "1";
      app.order_entry.price = "2";
      app.order_entry.field = field;
    };
  };
  const struct {
    const char* name;
    std::function<void(App&)> setup;
    KeyEvent key;
    KeyOutcome expected;
  } cases[] = {
      {"row down", [](App&) {}, KeyEvent::character(U'j'), KeyOutcome::Handled},
      {"quit", [](App&) {}, KeyEvent::character(U'q'), KeyOutcome::Quit},
      {"refresh", [](App&) {}, KeyEvent::character(U'r'), KeyOutcome::BrokerCalled},
      {"close without a selection", [](App&) {}, KeyEvent::character(U'x'), KeyOutcome::Handled},
      {"close the selected position",
       [](App& app) {
         app.app_state.positions = {position("AAA", "P1")};
         app.select_position_row(0);
       },
       KeyEvent::character(U'x'), KeyOutcome::BrokerCalled},
      {"cancel the selected order",
       [&](App& app) {
         orders_focused(app);
         app.select_order_row(0);
       },
       KeyEvent::character(U'x'), KeyOutcome::BrokerCalled},
      {"disconnect", [](App&) {}, KeyEvent::character(U'd'), KeyOutcome::BrokerCalled},
      {"order entry without a symbol", [](App&) {}, KeyEvent::character(U'b'), KeyOutcome::Handled},
      {"order entry on the active symbol", [](App& app) { app.active_symbol = "AAA"; },
       KeyEvent::character(U's'), KeyOutcome::BrokerCalled},
      {"hotkey at a quote",
       [](App& app) {
         app.active_symbol = "AAA";
         app.app_state.quotes.update(Quote{.ask = 2.0, .symbol = "AAA"});
         app.app_config.hotkeys = {{"1", "limit_buy", 1.0, std::nullopt}};
       },
       KeyEvent::character(U'1'), KeyOutcome::BrokerCalled},
      {"hotkey without a quote",
       [](App& app) {
         app.active_symbol = "AAA";
         app.app_config.hotkeys = {{"1", "limit_buy", 1.0, std::nullopt}};
       },
       KeyEvent::character(U'1'), KeyOutcome::Handled},
      {"Tab off a typed symbol", entering("AAA", OrderEntryField::Symbol),
       KeyEvent::key(KeyCode::Tab), KeyOutcome::BrokerCalled},
      {"Tab off the quantity", entering("AAA", OrderEntryField::Qty), KeyEvent::key(KeyCode::Tab),
       KeyOutcome::Handled},
      {"send an order", entering("AAA", OrderEntryField::Qty), KeyEvent::key(KeyCode::Enter),
       KeyOutcome::BrokerCalled},
      {"send without a symbol", entering("", OrderEntryField::Qty), KeyEvent::key(KeyCode::Enter),
       KeyOutcome::Handled},
      {"switch to a paper account",
       [](App& app) {
         AccountInfo paper = account("U2");
         paper.paperMoney = true;
         app.app_state.accounts = {paper};
         app.switcher_account = "U2";
         app.mode = Mode::SwitchAccount;
       },
       KeyEvent::key(KeyCode::Enter), KeyOutcome::BrokerCalled},
      {"switch to a live account refused",
       [](App& app) {
         app.app_state.accounts = {account("U2")};
         app.switcher_account = "U2";
         app.mode = Mode::SwitchAccount;
       },
       KeyEvent::key(KeyCode::Enter), KeyOutcome::Handled},
      {"configuration typing", [](App& app) { app.mode = Mode::Configuration; },
       KeyEvent::character(U'x'), KeyOutcome::Handled},
  };
  for (const auto& c : cases) {
    AppHarness h;
    auto broker = std::make_shared<FakeBroker>();
    h.app.broker_handle = broker;
    c.setup(h.app);

    const KeyOutcome outcome = dispatch_key(h.app, c.key);

    EXPECT_EQ(outcome, c.expected) << c.name;
    EXPECT_EQ(outcome == KeyOutcome::BrokerCalled, !broker->operations().empty()) << c.name;
  }
}

TEST(Run, ModeChoosesTheHandler) {
  // Outside normal mode "q" is a dialog key, not quit.
  AppHarness h;
  h.app.mode = Mode::OrderEntry;
  ScriptedConsole console;
  console.push_char(U'q').push_char(U'q');
  console.set_idle_limit(0);
  const auto ran = h.app.run(console);
  ASSERT_FALSE(ran);
  EXPECT_THAT(ran.error().message, HasSubstr("script ran out"));
  EXPECT_EQ(console.waits(), 3u);
}

}  // namespace
}  // namespace quendrix
