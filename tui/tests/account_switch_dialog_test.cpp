/*
 * Tests the account switcher's key handling on App: moving the highlight, closing the dialog, and
 * Enter switching accounts through a fake broker. Each test starts from the fixture, which is in
 * SwitchAccount mode with three accounts (paper P1, live L1, unmarked U1), P1 highlighted and one
 * order in the order map. Keys go through account_switch_key. Results are read from the app's
 * fields (mode, switcher_account, status_line, order_map) and from the calls the FakeBroker
 * recorded. The cases cover the allow_live gate on live and unmarked accounts, highlights that
 * outlive an account-list push, the footer's switching notice, and what a failed switch or history
 * request leaves behind.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "debug_log.h"
#include "fake_broker.h"
#include "memory_store.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

using term::KeyCode;
using term::KeyEvent;

// Only the id and the paper flag are set. A nullopt flag is an account marked neither paper nor
// live, and the allow_live cases show the switcher blocks it just as it blocks a live one.
AccountInfo account(std::string id, std::optional<bool> paper) {
  AccountInfo info;
  info.id = std::move(id);
  info.paperMoney = paper;
  return info;
}

// The broker handle is set after App::create, so Enter reaches the FakeBroker whose calls the
// tests read. Order "7" is merged so a test can tell whether a switch emptied the order map.
struct AccountSwitchTest : ::testing::Test {
  AccountSwitchTest() {
    AppServices services;
    services.credentials = std::make_shared<keyring::MemoryStore>();
    app = App::create(Config{}, std::move(services));
    app.broker_handle = broker;
    app.mode = Mode::SwitchAccount;
    app.app_state.accounts = {account("P1", true), account("L1", false),
                              account("U1", std::nullopt)};
    app.switcher_account = "P1";
    Order order;
    order.orderId = "7";
    app.order_map.merge(order);
  }

  void press(KeyEvent key) { app.account_switch_key(key); }

  std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
  App app;
};

// Up on the first account wraps to the last (P1 to U1), and Down on the last wraps to the first. k
// and j move like Up and Down, even with ctrl held, while upper-case K and J leave the highlight
// alone. With no highlight, or one naming an account not in the list, Down lands on the first
// account and Up on the last. No key in the table closes the dialog.
TEST_F(AccountSwitchTest, SelectionWrapsBothWays) {
  term::Modifiers ctrl;
  ctrl.ctrl = true;
  const struct {
    KeyEvent key;
    std::optional<std::string> from;
    std::string to;
  } cases[] = {
      {KeyEvent::key(KeyCode::Up), "P1", "U1"},
      {KeyEvent::key(KeyCode::Down), "U1", "P1"},
      {KeyEvent::character(U'k'), "L1", "P1"},
      {KeyEvent::character(U'j', ctrl), "L1", "U1"},
      {KeyEvent::character(U'J'), "L1", "L1"},  // upper case does nothing
      {KeyEvent::character(U'K'), "L1", "L1"},
      // From no highlight, or one on an account no longer listed, onto an end.
      {KeyEvent::key(KeyCode::Down), std::nullopt, "P1"},
      {KeyEvent::key(KeyCode::Up), "GONE", "U1"},
  };
  // Each case writes its own starting highlight, so nothing carries over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(term::describe(c.key));
    app.switcher_account = c.from;
    press(c.key);
    EXPECT_EQ(app.switcher_account, c.to);
    EXPECT_EQ(app.mode, Mode::SwitchAccount);
  }
}

// With an empty list, Up, Down and Enter set no highlight and make no broker call. Upper-case Q
// does not close the dialog, but q with alt held does, which returns to Normal mode.
TEST_F(AccountSwitchTest, WithoutAccountsOnlyClosingWorks) {
  app.app_state.accounts.clear();
  app.switcher_account.reset();
  for (auto code : {KeyCode::Up, KeyCode::Down, KeyCode::Enter}) press(KeyEvent::key(code));
  EXPECT_EQ(app.switcher_account, std::nullopt);
  EXPECT_EQ(app.mode, Mode::SwitchAccount);
  EXPECT_TRUE(broker->calls().empty());
  press(KeyEvent::character(U'Q'));
  EXPECT_EQ(app.mode, Mode::SwitchAccount);
  term::Modifiers alt;
  alt.alt = true;
  press(KeyEvent::character(U'q', alt));
  EXPECT_EQ(app.mode, Mode::Normal);
}

// The connection keeps the allow_live it was made with: one saved since
// applies from the next connect, and the switcher says so.
TEST_F(AccountSwitchTest, LiveAccountsNeedAllowLiveInForce) {
  // Both texts are the suffix that follows "Blocked: <id>" on the status line.
  const std::string not_allowed = " is a live account (enable allow_live to trade live)";
  const std::string not_yet =
      " is a live account — allow_live applies from the next connect (d, then c)";
  // connected_with is what session_allow_live holds (nullopt when no connection set it) and saved
  // is the config's allow_live. Paper P1 switches in every row. For L1 and U1 without a session
  // value, the saved setting alone decides. With a session made with false, a saved true gives
  // not_yet and a saved false gives not_allowed. A session made with true lets L1 switch.
  const struct {
    std::string id;
    std::optional<bool> connected_with;
    bool saved;
    std::string blocked;  // empty: switched
  } cases[] = {
      {"P1", std::nullopt, false, ""},
      {"L1", std::nullopt, false, not_allowed},
      {"U1", std::nullopt, false, not_allowed},
      {"P1", std::nullopt, true, ""},
      {"L1", std::nullopt, true, ""},
      {"U1", std::nullopt, true, ""},
      {"L1", false, true, not_yet},
      {"U1", false, true, not_yet},
      {"P1", false, true, ""},
      {"L1", true, true, ""},
      {"L1", false, false, not_allowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        c.id + (c.saved ? " saved allow_live" : "") +
        (c.connected_with ? (*c.connected_with ? " connected live" : " connected paper") : ""));
    // Calls, mode and status line are reset so that each case's checks see only its own Enter.
    broker->clear_calls();
    app.mode = Mode::SwitchAccount;
    app.status_line.clear();
    app.session_allow_live = c.connected_with;
    app.app_config.account.allow_live = c.saved;
    app.switcher_account = c.id;
    press(KeyEvent::key(KeyCode::Enter));
    if (c.blocked.empty()) {
      EXPECT_EQ(app.status_line, "Switching to " + c.id);
      // A switch makes exactly two calls, set_account and then request_order_history, and the
      // first call's only argument is the highlighted id.
      EXPECT_EQ(broker->operations(),
                (std::vector<std::string>{"set_account", "request_order_history"}));
      EXPECT_EQ(broker->calls()[0].args, std::vector<std::string>{c.id});
      EXPECT_EQ(app.mode, Mode::Normal);
    } else {
      EXPECT_EQ(app.status_line, "Blocked: " + c.id + c.blocked);
      EXPECT_TRUE(broker->calls().empty());
      EXPECT_EQ(app.mode, Mode::SwitchAccount);
    }
  }
}

// The highlight names an account: a push listing the accounts in another
// order leaves it there, and Enter switches to that account or, once it is
// no longer listed, to none.
TEST_F(AccountSwitchTest, HighlightStaysOnItsAccountAcrossPushes) {
  // The starting list is P1, P3, U2. A Down from P1 puts the highlight on P3, and then a different
  // list is pushed. Enter switches by id, not by position. In "swapped" P3 has moved to the front
  // and is still the one switched to. In "gone" P3 has left the list, so no call is made and the
  // dialog stays open with a message.
  const struct {
    const char* name;
    std::vector<AccountInfo> pushed;
    std::vector<std::string> switched;  // set_account's argument, none when empty
  } cases[] = {
      {"two swapped", {account("P1", true), account("U2", true), account("P3", true)}, {"P3"}},
      {"swapped", {account("P3", true), account("P1", true)}, {"P3"}},
      {"new in front", {account("N0", true), account("P1", true), account("P3", true)}, {"P3"}},
      {"gone", {account("P1", true), account("U2", true)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    broker->clear_calls();
    app.mode = Mode::SwitchAccount;
    // The second member of Accounts is the current account, P1 in every push here.
    app.app_state.apply(StateEvent::Accounts{
        {account("P1", true), account("P3", true), account("U2", true)}, account("P1", true)});
    app.switcher_account = "P1";
    press(KeyEvent::key(KeyCode::Down));
    // ASSERT makes sure the highlight really starts on P3 before the push, so a failure here is
    // not blamed on the push.
    ASSERT_EQ(app.switcher_account, "P3");
    app.app_state.apply(StateEvent::Accounts{c.pushed, account("P1", true)});
    press(KeyEvent::key(KeyCode::Enter));
    if (c.switched.empty()) {
      EXPECT_TRUE(broker->calls().empty());
      EXPECT_EQ(app.status_line, "P3 is no longer listed — choose another account");
      EXPECT_EQ(app.mode, Mode::SwitchAccount);
    } else {
      ASSERT_FALSE(broker->calls().empty());
      EXPECT_EQ(broker->calls()[0], (BrokerCall{"set_account", c.switched}));
    }
  }
}

// "Switching to X" leaves the footer once the header shows X, and only
// while the footer still says it.
TEST_F(AccountSwitchTest, SwitchNoticeEndsWhenTheHeaderShowsTheAccount) {
  // The current account is P3 and the switch goes to P1. end_switch_notice leaves "Switching to
  // P1" in place while the header still shows P3. It clears the notice once AccountSwitched makes
  // P1 current. In the second half the status line was overwritten with "Refreshed" before P3
  // became current, so the notice must not erase it.
  app.app_state.apply(
      StateEvent::Accounts{{account("P1", true), account("P3", true)}, account("P3", true)});
  app.switcher_account = "P1";
  press(KeyEvent::key(KeyCode::Enter));
  ASSERT_EQ(app.status_line, "Switching to P1");
  app.end_switch_notice();
  EXPECT_EQ(app.status_line, "Switching to P1");  // the header still shows P3
  app.app_state.apply(StateEvent::AccountSwitched{"P1"});
  app.end_switch_notice();
  EXPECT_EQ(app.status_line, "");

  app.mode = Mode::SwitchAccount;
  app.switcher_account = "P3";
  press(KeyEvent::key(KeyCode::Enter));
  app.status_line = "Refreshed";
  app.app_state.apply(StateEvent::AccountSwitched{"P3"});
  app.end_switch_notice();
  EXPECT_EQ(app.status_line, "Refreshed");
}

// A successful set_account empties the order map and shows "Switching to P1", even when the
// history request then fails. A refused set_account shows "Switch error: " and its error's
// display, and keeps the orders. Each case ends in Normal mode.
TEST_F(AccountSwitchTest, SuccessEmptiesOrdersFailureKeepsThem) {
  const CoreError refused = CoreError::http("switch refused");
  const CoreError no_history = CoreError::http("no history");
  const struct {
    Result<void> set_account;
    Result<void> history;
    std::string status;
    bool orders_kept;
  } cases[] = {
      {{}, {}, "Switching to P1", false},
      {{}, std::unexpected(no_history), "Switching to P1", false},
      {std::unexpected(refused), {}, "Switch error: " + refused.display(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The order is merged again in every case because a successful case empties the map.
    Order order;
    order.orderId = "7";
    app.order_map.merge(order);
    app.mode = Mode::SwitchAccount;
    // The script sets what the fake broker returns for the calls that this Enter makes.
    broker->edit_script([&](FakeBrokerScript& script) {
      script.set_account = c.set_account;
      script.request_order_history = c.history;
    });
    press(KeyEvent::key(KeyCode::Enter));
    EXPECT_EQ(app.status_line, c.status);
    EXPECT_EQ(app.order_map.size(), c.orders_kept ? 1u : 0u);
    EXPECT_EQ(app.mode, Mode::Normal);
  }
}

// The history call's two arguments are decimal millisecond timestamps, from and to. A gap of
// 86,400,000 ms is 24 hours.
TEST_F(AccountSwitchTest, OrderHistoryIsAskedForTheLastDay) {
  press(KeyEvent::key(KeyCode::Enter));
  const auto calls = broker->calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::int64_t from = std::stoll(calls[1].args.at(0));
  const std::int64_t to = std::stoll(calls[1].args.at(1));
  EXPECT_EQ(to - from, 86'400'000);
}

// open_debug_log redirects the process-wide log to a temp file, so the failed history request is
// expected there as exactly one line. The status line still shows the switching notice rather than
// an error.
TEST_F(AccountSwitchTest, FailedHistoryRequestGoesToTheDebugLog) {
  testing::TempDir dir;
  const auto log = dir.path() / "debug.log";
  open_debug_log(log.string());
  broker->edit_script([](FakeBrokerScript& script) {
    script.request_order_history = std::unexpected(CoreError::http("timeout"));
  });
  press(KeyEvent::key(KeyCode::Enter));
  EXPECT_EQ(testing::read_file(log), "request_order_history after switch failed: " +
                                         CoreError::http("timeout").display() + "\n");
  EXPECT_EQ(app.status_line, "Switching to P1");
}

}  // namespace
}  // namespace quendrix
