#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/loop/run_loop.h"
#include "app_harness.h"

namespace quendrix {
namespace {

using testing::account;
using testing::AppHarness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::order;
using testing::position;

AccountInfo paper(std::string id) {
  AccountInfo info = account(std::move(id));
  info.paperMoney = true;
  return info;
}

std::vector<std::string> row_ids(const App& app) {
  std::vector<std::string> ids;
  for (std::size_t row = 0; row < app.order_map.size(); ++row)
    ids.push_back(app.order_map.row(row).orderId.value_or("?"));
  return ids;
}

void drain_all(App& app) { drain_events(app, std::chrono::hours(1)); }

// Orders of the account left that come after the switch emptied the table
// (pushed before the platform showed the new account) go when the new
// account becomes current, however the platform makes it so; the new
// account's own orders are then listed alone.
TEST(AccountChange, TheLeftAccountsLateOrdersAreNotListedUnderTheNewOne) {
  const struct {
    const char* name;
    StateEvent change;
    std::vector<std::string> rows;
  } cases[] = {
      {"switch message", StateEvent::AccountSwitched{"P2"}, {"9"}},
      {"account list", StateEvent::Accounts{{paper("P1"), paper("P2")}, paper("P2")}, {"9"}},
      {"no account current", StateEvent::Accounts{{paper("P1"), paper("P2")}, std::nullopt}, {}},
  };
  for (const auto& t : cases) {
    AppHarness h;
    h.app.app_state.apply(StateEvent::Accounts{{paper("P1"), paper("P2")}, paper("P1")});
    auto [sender, receiver] = make_event_channel();
    h.app.event_rx = std::move(receiver);
    (void)sender.send(StateEvent::Orders{"P1", {order("1", "t1")}});
    drain_all(h.app);
    h.app.order_map.clear();  // as the switch dialog leaves it
    (void)sender.send(StateEvent::Orders{"P1", {order("2", "t2"), order("3", "t3")}});
    (void)sender.send(t.change);
    (void)sender.send(StateEvent::Orders{"P2", {order("9", "t9")}});
    drain_all(h.app);
    EXPECT_EQ(row_ids(h.app), t.rows) << t.name;
  }
}

// The adapter refused the session (a live account made current): the
// terminal ends it as a refused connect, and nothing after it is applied.
TEST(AccountChange, ARefusedSessionEndsAsARefusedConnectDoes) {
  AppHarness h;
  auto broker = std::make_shared<FakeBroker>("dxtrade");
  h.app.broker_handle = broker;
  h.app.broker_label = "dxtrade";
  h.app.app_state.apply(StateEvent::Accounts{{paper("P1")}, paper("P1")});
  auto [sender, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  (void)sender.send(StateEvent::Positions{"P1", {position("AAA")}});
  (void)sender.send(StateEvent::SessionRefused{CoreError::live_account_guard("L1", false)});
  (void)sender.send(StateEvent::Positions{"", {position("BBB")}});
  drain_all(h.app);
  EXPECT_EQ(h.app.status_line,
            "Connection failed: live account guard: account L1 is not a paper account "
            "(paperMoney=Some(false)). Set allow_live = true to trade on live accounts.");
  EXPECT_FALSE(h.app.broker_handle);
  EXPECT_FALSE(h.app.event_rx);
  EXPECT_THAT(h.app.app_state.positions, IsEmpty());
  EXPECT_FALSE(h.app.app_state.current_account);
  EXPECT_THAT(broker->operations(), ::testing::Contains("disconnect"));
}

}  // namespace
}  // namespace quendrix
