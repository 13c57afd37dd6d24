#include <memory>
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

AccountInfo account(std::string id, std::optional<bool> paper) {
  AccountInfo info;
  info.id = std::move(id);
  info.paperMoney = paper;
  return info;
}

struct AccountSwitchTest : ::testing::Test {
  AccountSwitchTest() {
    AppServices services;
    services.credentials = std::make_shared<keyring::MemoryStore>();
    app = App::create(Config{}, std::move(services));
    app.broker_handle = broker;
    app.mode = Mode::SwitchAccount;
    app.app_state.accounts = {account("P1", true), account("L1", false),
                              account("U1", std::nullopt)};
    Order order;
    order.orderId = "7";
    app.order_map.merge(order);
  }

  void press(KeyEvent key) { app.account_switch_key(key); }

  std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
  App app;
};

TEST_F(AccountSwitchTest, SelectionWrapsBothWays) {
  term::Modifiers ctrl;
  ctrl.ctrl = true;
  const struct {
    KeyEvent key;
    std::size_t from, to;
  } cases[] = {
      {KeyEvent::key(KeyCode::Up), 0, 2}, {KeyEvent::key(KeyCode::Down), 2, 0},
      {KeyEvent::character(U'k'), 1, 0},  {KeyEvent::character(U'j', ctrl), 1, 2},
      {KeyEvent::character(U'J'), 1, 1},  // upper case does nothing
      {KeyEvent::character(U'K'), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(term::describe(c.key));
    app.switcher_index = c.from;
    press(c.key);
    EXPECT_EQ(app.switcher_index, c.to);
    EXPECT_EQ(app.mode, Mode::SwitchAccount);
  }
}

TEST_F(AccountSwitchTest, WithoutAccountsOnlyClosingWorks) {
  app.app_state.accounts.clear();
  app.switcher_index = 0;
  for (auto code : {KeyCode::Up, KeyCode::Down, KeyCode::Enter}) press(KeyEvent::key(code));
  EXPECT_EQ(app.switcher_index, 0u);
  EXPECT_EQ(app.mode, Mode::SwitchAccount);
  EXPECT_TRUE(broker->calls().empty());
  press(KeyEvent::character(U'Q'));
  EXPECT_EQ(app.mode, Mode::SwitchAccount);
  term::Modifiers alt;
  alt.alt = true;
  press(KeyEvent::character(U'q', alt));
  EXPECT_EQ(app.mode, Mode::Normal);
}

TEST_F(AccountSwitchTest, LiveAccountsNeedAllowLive) {
  const struct {
    std::size_t index;
    bool allow_live;
    bool allowed;
  } cases[] = {
      {0, false, true}, {1, false, false}, {2, false, false},
      {0, true, true},  {1, true, true},   {2, true, true},
  };
  for (const auto& c : cases) {
    const std::string id = app.app_state.accounts[c.index].id;
    SCOPED_TRACE(id + (c.allow_live ? " allow_live" : ""));
    broker->clear_calls();
    app.mode = Mode::SwitchAccount;
    app.status_line.clear();
    app.app_config.account.allow_live = c.allow_live;
    app.switcher_index = c.index;
    press(KeyEvent::key(KeyCode::Enter));
    if (c.allowed) {
      EXPECT_EQ(app.status_line, "Switching to " + id);
      EXPECT_EQ(broker->operations(),
                (std::vector<std::string>{"set_account", "request_order_history"}));
      EXPECT_EQ(broker->calls()[0].args, std::vector<std::string>{id});
      EXPECT_EQ(app.mode, Mode::Normal);
    } else {
      EXPECT_EQ(app.status_line,
                "Blocked: " + id + " is a live account (enable allow_live to trade live)");
      EXPECT_TRUE(broker->calls().empty());
      EXPECT_EQ(app.mode, Mode::SwitchAccount);
    }
  }
}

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
    Order order;
    order.orderId = "7";
    app.order_map.merge(order);
    app.mode = Mode::SwitchAccount;
    app.switcher_index = 0;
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

TEST_F(AccountSwitchTest, OrderHistoryIsAskedForTheLastDay) {
  press(KeyEvent::key(KeyCode::Enter));
  const auto calls = broker->calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::int64_t from = std::stoll(calls[1].args.at(0));
  const std::int64_t to = std::stoll(calls[1].args.at(1));
  EXPECT_EQ(to - from, 86'400'000);
}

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
