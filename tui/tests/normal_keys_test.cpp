/*
 * Checks how App handles keys in normal mode, and how it disconnects. Each test builds a fresh
 * AppHarness and seeds the state it needs. It then drives handle_key or disconnect and checks
 * status_line, mode, focus and selections, plus the calls a FakeBroker records. Broker keys only
 * act once a broker is set as broker_handle; the Connected fixture does this, and without it those
 * keys answer "Not connected". Connect tests read the worker's answer from connect_rx through
 * await_result, which waits a bounded time, so a stuck worker fails the test instead of hanging
 * it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/app.h"
#include "app_harness.h"
#include "process_health.h"

namespace quendrix {
namespace {

using term::KeyCode;
using term::KeyEvent;
using testing::account;
using testing::AppHarness;
using testing::DebugLogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::order;
using testing::position;

KeyEvent ch(char32_t c) { return KeyEvent::character(c); }

// Waits a bounded time for the connect worker's answer.
std::optional<ConnectResult> await_result(App& app) {
  // No receiver means no connect worker was started, so there is nothing to wait for.
  if (!app.connect_rx) return std::nullopt;
  auto got = app.connect_rx->recv_for(std::chrono::seconds(10));
  // Any other alternative of the variant returned by recv_for gives nullopt, so callers ASSERT on
  // the optional instead of blocking past ten seconds.
  if (auto* result = std::get_if<ConnectResult>(&got)) return std::move(*result);
  return std::nullopt;
}

// Harness whose App holds a shared FakeBroker as broker_handle, so broker keys reach the fake and
// tests can read its recorded operations and calls through broker.
struct Connected : AppHarness {
  std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
  Connected() { app.broker_handle = broker; }
};

// Each case gives a row count, a starting selection, a key and the selection expected after it.
// Up/k and Down/j wrap at both ends, and no selection acts as row 0: with 5 rows, Up from none
// gives 4 and Down from none gives 1. One row always stays at 0, and zero rows keep no selection.
TEST(NavigationKeys, MoveTheFocusedTablesSelectionRoundTheRows) {
  const struct {
    std::size_t rows;
    std::optional<std::size_t> selected;
    KeyEvent key;
    std::optional<std::size_t> expected;
  } cases[] = {
      {5, std::nullopt, KeyEvent::key(KeyCode::Up), 4},
      {5, std::nullopt, KeyEvent::key(KeyCode::Down), 1},
      {5, 0, ch(U'k'), 4},
      {5, 3, ch(U'k'), 2},
      {5, 4, ch(U'j'), 0},
      {5, 2, KeyEvent::key(KeyCode::Down), 3},
      {1, std::nullopt, KeyEvent::key(KeyCode::Down), 0},
      {1, 0, KeyEvent::key(KeyCode::Down), 0},
      {1, 0, KeyEvent::key(KeyCode::Up), 0},
      {0, std::nullopt, KeyEvent::key(KeyCode::Up), std::nullopt},
      {0, std::nullopt, ch(U'j'), std::nullopt},
  };
  // Every case runs against both tables, so the positions and orders tables must navigate the same
  // way.
  for (const Focus focus : {Focus::Positions, Focus::Orders}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << (focus == Focus::Orders ? "orders " : "positions ")
                                        << c.rows << " rows, " << term::describe(c.key));
      AppHarness h;
      // Both tables get c.rows rows, so the table without focus has the same length and cannot
      // hide a key that moved the wrong table.
      for (std::size_t i = 0; i < c.rows; ++i) {
        const std::string id = std::to_string(i);
        h.app.app_state.positions.push_back(position("S" + id));
        h.app.order_map.merge(order(id, "t" + id));
      }
      h.app.focus = focus;
      const bool orders = focus == Focus::Orders;
      if (orders) {
        h.app.select_order_row(c.selected);
        // A non-zero offset shows that navigation changes only the selected row and leaves the
        // scroll offset alone (checked below).
        h.app.order_selection.offset = 3;
      } else {
        h.app.select_position_row(c.selected);
        h.app.position_selection.offset = 3;
      }
      // Sentinel status: navigation must neither write nor clear the status line.
      h.app.status_line = "before";

      EXPECT_NE(h.app.handle_key(c.key), KeyOutcome::Quit);

      EXPECT_EQ(orders ? h.app.selected_order_row() : h.app.selected_position_row(), c.expected);
      EXPECT_EQ(orders ? h.app.order_selection.offset : h.app.position_selection.offset, 3u);
      EXPECT_EQ(h.app.status_line, "before");
    }
  }
}

// The table gaining focus gets row 0 when it has rows and none when it is empty, and the table
// losing focus keeps its selection.
TEST(TabKey, SwitchesTheFocusSelectingRowZeroOfANonEmptyTable) {
  AppHarness h;
  h.app.app_state.positions = {position("AAA"), position("BBB")};
  h.app.select_position_row(1);

  h.app.handle_key(KeyEvent::key(KeyCode::Tab));  // towards the empty orders table
  EXPECT_EQ(h.app.focus, Focus::Orders);
  EXPECT_EQ(h.app.selected_order_row(), std::nullopt);

  h.app.order_map.merge(order("1", "t1"));
  // Clearing the positions selection first shows that the next Tab chooses row 0 itself, rather
  // than keeping an earlier row.
  h.app.select_position_row(std::nullopt);
  h.app.handle_key(KeyEvent::key(KeyCode::Tab));
  EXPECT_EQ(h.app.focus, Focus::Positions);
  EXPECT_EQ(h.app.selected_position_row(), 0u);

  h.app.select_order_row(0);
  h.app.handle_key(KeyEvent::key(KeyCode::Tab));
  h.app.handle_key(KeyEvent::key(KeyCode::Tab));
  EXPECT_EQ(h.app.selected_order_row(), 0u);  // the table losing the focus keeps its row
  EXPECT_EQ(h.app.selected_position_row(), 0u);
}

// With no broker, d, r, a and x each set "Not connected" and stay in Normal mode. Keys with no
// binding, upper-case C among them although c connects, do not quit and leave the status
// untouched.
TEST(NormalKeys, WithoutABrokerTheBrokerKeysSayNotConnected) {
  for (const char32_t key : {U'd', U'r', U'a', U'x'}) {
    AppHarness h;
    h.app.handle_key(ch(key));
    EXPECT_EQ(h.app.status_line, "Not connected") << static_cast<char>(key);
    EXPECT_EQ(h.app.mode, Mode::Normal);
  }
  AppHarness h;
  h.app.status_line = "before";
  for (const KeyEvent key : {ch(U'z'), ch(U'C'), KeyEvent::key(KeyCode::Enter),
                             KeyEvent::key(KeyCode::BackTab), KeyEvent::function(5)}) {
    EXPECT_NE(h.app.handle_key(key), KeyOutcome::Quit);
  }
  EXPECT_EQ(h.app.status_line, "before");
}

// q quits with or without Ctrl, while upper-case Q is a different key and does not quit.
TEST(NormalKeys, QuitWithAnyModifier) {
  AppHarness h;
  EXPECT_EQ(h.app.handle_key(ch(U'q')), KeyOutcome::Quit);
  EXPECT_EQ(h.app.handle_key(KeyEvent::character(U'q', {.shift = false, .ctrl = true})),
            KeyOutcome::Quit);
  EXPECT_NE(h.app.handle_key(ch(U'Q')), KeyOutcome::Quit);
}

// Esc rebuilds config_form from app_config, dropping the stale message, and fills in the
// credentials saved in the harness store.
TEST(EscKey, OpensTheConfigurationDialogWithAFreshForm) {
  AppHarness h;
  h.app.app_config.broker.base_url = "https://demo.example.com";
  h.app.config_form.message = "stale";
  ASSERT_TRUE(save_credentials(*h.store, "trader", "pw"));
  h.app.handle_key(KeyEvent::key(KeyCode::Esc));
  EXPECT_EQ(h.app.mode, Mode::Configuration);
  // Lets the credential load finish before comparing, since the form is checked for the stored
  // username and password.
  testing::settle_credentials(h.app);
  ConfigForm expected = ConfigForm::from_config(h.app.app_config);
  expected.username = "trader";
  expected.password = "pw";
  EXPECT_EQ(h.app.config_form, expected);
}

// Three steps. With no accounts, 'a' only reports that. With accounts but no current account, the
// switcher opens and keeps its earlier pick "A". With current account B, it opens on B.
TEST(AccountKey, OpensTheSwitcherOnTheCurrentAccount) {
  Connected h;
  h.app.handle_key(ch(U'a'));
  EXPECT_EQ(h.app.status_line, "No accounts available");
  EXPECT_EQ(h.app.mode, Mode::Normal);

  h.app.app_state.apply(StateEvent::Accounts{{account("A"), account("B")}, std::nullopt});
  h.app.switcher_account = "A";
  h.app.handle_key(ch(U'a'));
  EXPECT_EQ(h.app.mode, Mode::SwitchAccount);
  EXPECT_EQ(h.app.switcher_account, "A");  // no current account: kept

  h.app.mode = Mode::Normal;
  h.app.app_state.apply(StateEvent::Accounts{{account("A"), account("B")}, account("B")});
  h.app.handle_key(ch(U'a'));
  EXPECT_EQ(h.app.mode, Mode::SwitchAccount);
  EXPECT_EQ(h.app.switcher_account, "B");
}

// The broker type is read when c is pressed. Each stub connector fails with an error whose text
// names it, so the result text shows which one ran. The type is then flipped before the result is
// read, which shows the worker got a copy.
TEST(ConnectKey, StartsAWorkerOnACopyOfTheConfiguration) {
  const struct {
    BrokerType type;
    const char* status;
    const char* answer;
  } cases[] = {{BrokerType::Ibkr, "Connecting to IBKR…", "ibkr"},
               {BrokerType::Dxtrade, "Connecting to dxTrade…", "dxtrade"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    AppHarness h;
    h.app.app_config.broker.broker_type = c.type;
    h.app.services.connect.ibkr = [](const Config&) -> ConnectResult {
      return std::unexpected(CoreError::config("ibkr"));
    };
    h.app.services.connect.dxtrade = [](const Config&) -> ConnectResult {
      return std::unexpected(CoreError::config("dxtrade"));
    };
    // Ctrl held acts as the plain letter.
    EXPECT_NE(h.app.handle_key(KeyEvent::character(U'c', {.shift = false, .ctrl = true})),
              KeyOutcome::Quit);
    // A later edit does not reach the running worker.
    h.app.app_config.broker.broker_type =
        c.type == BrokerType::Ibkr ? BrokerType::Dxtrade : BrokerType::Ibkr;

    // Both are set right away on the key, before the worker answers.
    EXPECT_TRUE(h.app.connecting);
    EXPECT_EQ(h.app.status_line, c.status);
    auto result = await_result(h.app);
    ASSERT_TRUE(result);
    // The result holds an error, the stub's, not a connection.
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().text(), c.answer);
  }
}

// c is refused both while a connect is running and once a broker is attached, with the same
// message, and no new receiver is created.
TEST(ConnectKey, RefusedWhileConnectingOrConnected) {
  AppHarness connecting;
  connecting.app.connecting = true;
  Connected connected;
  for (App* app : {&connecting.app, &connected.app}) {
    app->handle_key(ch(U'c'));
    EXPECT_EQ(app->status_line, "Already connected — press d to disconnect");
    EXPECT_FALSE(app->connect_rx);
  }
}

// The connector blocks on released until after d is pressed, so its result arrives after the app
// has stopped listening. The FakeBroker inside it must then be dropped unused: its stream never
// starts and broker_handle stays empty.
TEST(DisconnectKey, WhileConnectingDiscardsTheLaterResult) {
  AppHarness h;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Held once, so that it is gone when the worker drops the connection.
  auto slot = std::make_shared<std::shared_ptr<FakeBroker>>(std::make_shared<FakeBroker>());
  const std::weak_ptr<FakeBroker> watched = *slot;
  auto stream = std::make_shared<FakeStream>(fake_stream());
  h.app.services.connect.dxtrade = [released, slot, stream](const Config&) {
    // Holds the worker until release.set_value(), which runs after the disconnect key.
    released.wait();
    return ConnectResult(
        BrokerConnection{AppState::create(), std::move(*slot), std::move(stream->starter)});
  };
  h.app.handle_key(ch(U'c'));
  ASSERT_TRUE(h.app.connecting);

  h.app.handle_key(ch(U'd'));
  EXPECT_FALSE(h.app.connecting);
  EXPECT_FALSE(h.app.connect_rx);
  EXPECT_EQ(h.app.status_line, "Disconnected");

  release.set_value();
  // The worker finished, could not deliver and dropped the connection unused.
  EXPECT_TRUE(testing::settles_within(std::chrono::seconds(10), [&] { return watched.expired(); }));
  EXPECT_EQ(*stream->starts, 0);
  EXPECT_FALSE(h.app.broker_handle);
}

// Fills every piece of session state, then checks what disconnect resets and what it keeps. Reset:
// the broker (disconnected once and dropped), both channel receivers, connecting, label, app
// state, order map, selections, order form, active symbol and mode. Kept: focus, switcher account,
// config form and config.
TEST(DisconnectStep, ResetsTheConnectionAndKeepsFocusIndexFormAndConfiguration) {
  DebugLogCapture log;
  Connected h;
  h.start_logger();
  // Real channel pairs, so receiver_alive on the sending ends shows whether the app dropped its
  // receivers.
  auto [event_tx, event_rx] = make_event_channel();
  auto [connect_tx, connect_rx] = sync::make_channel<ConnectResult>();
  h.app.event_rx = std::move(event_rx);
  h.app.connect_rx = std::move(connect_rx);
  h.app.connecting = true;
  h.app.broker_label = "fake";
  h.app.app_state = AppState::create();
  h.app.app_state.apply(StateEvent::Accounts{{account("A")}, account("A")});
  h.app.order_map.merge(order("1", "t1"));
  h.app.app_state.positions = {position("AAA"), position("BBB"), position("CCC")};
  h.app.select_position_row(2);
  h.app.position_selection.offset = 5;
  h.app.select_order_row(0);
  h.app.order_selection.offset = 1;
  h.app.order_entry.symbol = "AAA";
  h.app.order_entry.side = OrderSide::Sell;
  h.app.order_entry.field = OrderEntryField::Price;
  h.app.active_symbol = "AAA";
  h.app.mode = Mode::OrderEntry;
  h.app.focus = Focus::Orders;
  h.app.switcher_account = "P3";
  h.app.config_form.message = "kept";
  h.app.app_config.broker.base_url = "https://kept";
  // Copies taken before disconnect, to show it leaves both untouched.
  const ConfigForm form = h.app.config_form;
  const Config config = h.app.app_config;

  h.app.disconnect();

  EXPECT_THAT(h.broker->operations(), ElementsAre("disconnect"));
  EXPECT_FALSE(h.app.broker_handle);
  // No order batch is logged; the debug log gets only the "disconnecting" line.
  EXPECT_THAT(testing::batch_texts(h.logged()), IsEmpty());
  EXPECT_FALSE(h.app.order_log_tx);
  EXPECT_FALSE(h.app.event_rx);
  EXPECT_FALSE(event_tx.receiver_alive());
  EXPECT_FALSE(h.app.connect_rx);
  EXPECT_FALSE(connect_tx.receiver_alive());
  EXPECT_FALSE(h.app.connecting);
  EXPECT_EQ(h.app.broker_label, "");
  EXPECT_EQ(h.app.app_state, AppState::create());
  EXPECT_TRUE(h.app.order_map.empty());
  EXPECT_EQ(h.app.position_selection, PositionSelection{});
  EXPECT_EQ(h.app.order_selection, OrderSelection{});
  EXPECT_EQ(h.app.order_entry, OrderEntryForm{});
  EXPECT_EQ(h.app.active_symbol, std::nullopt);
  EXPECT_EQ(h.app.mode, Mode::Normal);
  EXPECT_EQ(h.app.status_line, "Disconnected");
  EXPECT_EQ(h.app.focus, Focus::Orders);
  EXPECT_EQ(h.app.switcher_account, "P3");
  EXPECT_EQ(h.app.config_form, form);
  EXPECT_EQ(h.app.app_config, config);
  EXPECT_EQ(log.text(), "disconnecting\n");
}

// A book too large to free on the spot goes with the session all the same:
// the next session starts from nothing.
TEST(DisconnectStep, ALargeBookGoesAndTheNextStartsEmpty) {
  // Twenty thousand orders fill the map before disconnect, yet a merge afterwards must give a map
  // holding only the new order at row 0.
  Connected h;
  for (int i = 0; i < 20'000; ++i) {
    h.app.order_map.merge(order(std::to_string(i), "t" + std::to_string(i)));
  }
  h.app.app_state.apply(StateEvent::Positions{"", {position("AAA")}});

  h.app.disconnect();

  EXPECT_TRUE(h.app.order_map.empty());
  EXPECT_EQ(h.app.app_state, AppState::create());
  h.app.order_map.merge(order("new", "t"));
  ASSERT_EQ(h.app.order_map.size(), 1u);
  EXPECT_EQ(h.app.order_map.row(0).orderId, "new");
}

// r calls positions, open_orders and request_order_history in that order. A failure in either list
// stops the refresh, shows "Refresh error: …" and leaves both lists as they were. A failing
// history call is only written to the debug log, and the status still says "Refreshed".
TEST(RefreshKey, StopsAtTheFirstFailingCall) {
  const struct {
    const char* name;
    bool positions_fail;
    bool orders_fail;
    bool history_fail;
    std::vector<std::string> calls;
    std::string status;
    std::string debug;
  } cases[] = {
      {"all succeed",
       false,
       false,
       false,
       {"positions", "open_orders", "request_order_history"},
       "Refreshed",
       ""},
      {"positions fail",
       true,
       false,
       false,
       {"positions"},
       "Refresh error: HTTP error: 502 bad gateway",
       ""},
      {"orders fail",
       false,
       true,
       false,
       {"positions", "open_orders"},
       "Refresh error: HTTP error: 502 bad gateway",
       ""},
      {"history fails",
       false,
       false,
       true,
       {"positions", "open_orders", "request_order_history"},
       "Refreshed",
       "request_order_history failed: HTTP error: 502 bad gateway\n"},
  };
  // One failure shared by all cases; its display text is what follows "Refresh error: " in the
  // expected status.
  const CoreError failure = CoreError::http("502 bad gateway");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLogCapture log;
    Connected h;
    h.start_logger();
    h.app.app_state.apply(StateEvent::Accounts{{account("A1")}, account("A1")});
    h.app.app_state.positions = {position("OLD")};
    // Both lists succeed by default; each case then swaps in the failures it names.
    h.broker->edit_script([&](FakeBrokerScript& s) {
      s.positions = std::vector<Position>{position("NEW")};
      s.open_orders = std::vector<Order>{order("7", "t7")};
      if (c.positions_fail) s.positions = std::unexpected(failure);
      if (c.orders_fail) s.open_orders = std::unexpected(failure);
      if (c.history_fail) s.request_order_history = std::unexpected(failure);
    });

    h.app.handle_key(ch(U'r'));

    EXPECT_EQ(h.broker->operations(), c.calls);
    EXPECT_EQ(h.app.status_line, c.status);
    EXPECT_EQ(log.text(), c.debug);
    // Either list failing leaves both as they were.
    const bool positions_applied = !c.positions_fail && !c.orders_fail;
    // The two lists are applied together or not at all, so one flag covers both.
    const bool orders_applied = positions_applied;
    ASSERT_EQ(h.app.app_state.positions.size(), 1u);
    EXPECT_EQ(h.app.app_state.positions[0].symbol, positions_applied ? "NEW" : "OLD");
    EXPECT_EQ(h.app.order_map.size(), orders_applied ? 1u : 0u);
    // The logged batch "A1:7" appears only when the new orders were applied.
    EXPECT_EQ(testing::batch_texts(h.logged()),
              orders_applied ? std::vector<std::string>{"A1:7"} : std::vector<std::string>{});
  }
}

// Both lists are read by one deadline, the refresh bound from the key on.
TEST(RefreshKey, BothReadsShareOneBound) {
  // With a 1234 ms bound, both list reads get the same deadline. It lies between before + bound
  // and after + bound, so it is computed once around the key press, not per call.
  Connected h;
  h.app.refresh_bound = std::chrono::milliseconds(1234);
  const auto before = std::chrono::steady_clock::now();
  h.app.handle_key(ch(U'r'));
  const auto after = std::chrono::steady_clock::now();
  const auto deadlines = h.broker->list_deadlines();
  ASSERT_EQ(deadlines.size(), 2u);
  EXPECT_EQ(deadlines[0], deadlines[1]);
  EXPECT_GE(deadlines[0], before + h.app.refresh_bound);
  EXPECT_LE(deadlines[0], after + h.app.refresh_bound);
}

// With no current account the refresh still succeeds. The fake's default answer empties the
// positions, while order 1 stays in the order map.
TEST(RefreshKey, EmptyPositionsAndNoCurrentAccount) {
  Connected h;
  h.app.app_state.positions = {position("OLD")};
  h.app.order_map.merge(order("1", "t1"));
  h.app.handle_key(ch(U'r'));
  EXPECT_EQ(h.app.status_line, "Refreshed");
  EXPECT_THAT(h.app.app_state.positions, IsEmpty());
  EXPECT_EQ(h.app.order_map.size(), 1u);  // the map keeps the orders it has seen
}

// A broker that lists is asked for positions, orders and history: its empty positions list
// replaces the pushed one, and order 7 is logged. A push-only broker is asked only for history, so
// the pushed position stays and nothing is logged.
TEST(RefreshKey, KeepsWhatWasPushedWhenTheBrokerCannotListIt) {
  // A broker that lists on demand answers with what it holds, an empty list
  // included; one that only pushes answers with empty lists that mean nothing.
  const struct {
    const char* name;
    bool lists;
    std::vector<std::string> calls;
    std::size_t positions;
    std::vector<std::string> logged;
  } cases[] = {
      {"lists on demand", true, {"positions", "open_orders", "request_order_history"}, 0, {"A1:7"}},
      {"pushes only", false, {"request_order_history"}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connected h;
    h.start_logger();
    h.app.app_state.apply(StateEvent::Accounts{{account("A1")}, account("A1")});
    h.app.app_state.positions = {position("PUSHED")};
    h.app.app_state.orders = {order("1", "t1")};
    h.broker->edit_script([&](FakeBrokerScript& s) {
      s.lists_positions_and_orders = c.lists;
      s.positions = std::vector<Position>{};
      s.open_orders = std::vector<Order>{order("7", "t7")};
    });

    h.app.handle_key(ch(U'r'));

    EXPECT_EQ(h.broker->operations(), c.calls);
    EXPECT_EQ(h.app.status_line, "Refreshed");
    EXPECT_EQ(h.app.app_state.positions.size(), c.positions);
    EXPECT_EQ(testing::batch_texts(h.logged()), c.logged);
  }
}

// Cancel sends the chain id when the order has one, else the order id. A FILLED order is refused
// locally, and a missing or out-of-range selection gets a hint. The case names show row 0 as O1
// and row 2 as O3.
TEST(CancelKey, CancelsTheSelectedOrder) {
  Order chained = order("O1", "t2", "AAA", "WORKING");
  chained.orderChainId = "C1";
  const struct {
    const char* name;
    std::optional<std::size_t> selected;
    bool fail;
    std::string status;
    std::vector<BrokerCall> calls;
  } cases[] = {
      {"newest row, chain id", 0, false, "Cancelling C1", {{"cancel_order", {"A1", "C1"}}}},
      {"order id", 2, false, "Cancelling O3", {{"cancel_order", {"A1", "O3"}}}},
      {"broker refuses",
       0,
       true,
       "Cancel error: HTTP error: 404 not found",
       {{"cancel_order", {"A1", "C1"}}}},
      {"finished order", 1, false, "Order already FILLED", {}},
      {"no selection", std::nullopt, false, "No order selected — use ↑↓ to select", {}},
      {"selection past the rows", 3, false, "No order selected — use ↑↓ to select", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connected h;
    h.app.app_state.apply(StateEvent::Accounts{{account("A1")}, account("A1")});
    h.app.order_map.merge(chained);
    h.app.order_map.merge(order("O2", "t1", "BBB", "FILLED"));
    h.app.order_map.merge(order("O3", "t0", "CCC", "WORKING"));
    // Focus on the orders table makes x cancel an order; CloseKey leaves focus unset and x closes
    // a position.
    h.app.focus = Focus::Orders;
    h.app.select_order_row(c.selected);
    if (c.fail) {
      h.broker->edit_script([](FakeBrokerScript& s) {
        s.cancel_order = std::unexpected(CoreError::http("404 not found"));
      });
    }
    h.app.handle_key(ch(U'x'));
    EXPECT_EQ(h.app.status_line, c.status);
    EXPECT_EQ(h.broker->calls(), c.calls);
  }
}

// Close sends the account, the position id and the symbol. The code argument of position() stands
// in for a missing symbol, and for a missing id as well. An empty id is still sent, but a missing
// or empty symbol sends nothing.
TEST(CloseKey, ClosesTheSelectedPosition) {
  const struct {
    const char* name;
    Position position;
    std::optional<std::size_t> selected;
    bool fail;
    std::string status;
    std::vector<BrokerCall> calls;
  } cases[] = {
      {"symbol and uid",
       position("AAA", "P1"),
       0,
       false,
       "Closing AAA",
       {{"close_position", {"A1", "P1", "AAA"}}}},
      {"code stands in for the symbol",
       position(std::nullopt, "P1", std::nullopt, "ABC"),
       0,
       false,
       "Closing ABC",
       {{"close_position", {"A1", "P1", "ABC"}}}},
      {"code stands in for both",
       position(std::nullopt, std::nullopt, std::nullopt, "ABC"),
       0,
       false,
       "Closing ABC",
       {{"close_position", {"A1", "ABC", "ABC"}}}},
      {"empty id is still sent",
       position("AAA"),
       0,
       false,
       "Closing AAA",
       {{"close_position", {"A1", "", "AAA"}}}},
      {"broker refuses",
       position("AAA", "P1"),
       0,
       true,
       "Close error: config error: close_position is not supported",
       {{"close_position", {"A1", "P1", "AAA"}}}},
      {"no symbol", position(std::nullopt, "P1"), 0, false, "No symbol for position", {}},
      {"empty symbol", position("", "P1"), 0, false, "No symbol for position", {}},
      {"no selection",
       position("AAA"),
       std::nullopt,
       false,
       "No position selected — use ↑↓ to select",
       {}},
      {"selection past the rows",
       position("AAA"),
       1,
       false,
       "No position selected — use ↑↓ to select",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connected h;
    h.app.app_state.apply(StateEvent::Accounts{{account("A1")}, account("A1")});
    h.app.app_state.positions = {c.position};
    h.app.select_position_row(c.selected);
    if (c.fail) {
      h.broker->edit_script([](FakeBrokerScript& s) {
        s.close_position = std::unexpected(CoreError::config("close_position is not supported"));
      });
    }
    h.app.handle_key(ch(U'x'));
    EXPECT_EQ(h.app.status_line, c.status);
    EXPECT_EQ(h.broker->calls(), c.calls);
  }
}

}  // namespace
}  // namespace quendrix
