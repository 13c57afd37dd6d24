#include "dxtrade/push/push_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/order_flood.h"
#include "fake_dxtrade/state_floods.h"

namespace quendrix::dxtrade {
namespace {

using namespace std::chrono_literals;
using quendrix::testing::FakePlatform;
using quendrix::testing::FakePlatformOptions;
using quendrix::testing::PushStep;
using Clock = std::chrono::steady_clock;

const std::string kId1 = "11111111-2222-3333-4444-555555555555";
const std::string kId2 = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

std::string accounts_frame(const std::string& id) {
  return R"({"type":"ACCOUNTS","body":{"currentAccount":{"id":")" + id +
         R"(","paperMoney":true},"availableAccounts":[{"id":")" + id + R"(","paperMoney":true}]}})";
}

std::string orders_frame(const std::string& account, const std::string& order_id) {
  return R"({"type":"ORDERS","accountId":")" + account + R"(","body":[{"orderId":")" + order_id +
         R"(","quantity":1}]})";
}

std::string orders_frame_of(const std::string& account, const std::string& body) {
  return R"({"type":"ORDERS","accountId":")" + account + R"(","body":)" + body + "}";
}

// Short windows: silence is cut off by 100 ms reads.
PushConnectOptions quick() {
  PushConnectOptions options;
  options.timings =
      SnapshotTimings{.read_timeout = 100ms, .accounts_window = 600ms, .settle_window = 300ms};
  return options;
}

std::vector<std::string> order_ids(const AppState& state) {
  std::vector<std::string> ids;
  for (const Order& order : state.orders) ids.push_back(order.orderId.value_or("?"));
  return ids;
}

TEST(PushSnapshot, ReadsTheFirstSecondsIntoTheState) {
  FakePlatform platform;
  platform.set_push_script({
      PushStep::text(kId1 + "|45|"),
      PushStep::ping(),
      PushStep::binary("\x01\x02"),
      // The orders after the accounts, in the same frame, count for the account.
      PushStep::text(accounts_frame("D1") + "|" + orders_frame("D1", "o1")),
      PushStep::text(orders_frame("D1", "o2")).after(50ms),
  });
  const auto snapshot = connect_ws(platform.base_url(), "JSESSIONID=s1; dx=2", quick());
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  EXPECT_EQ(snapshot->state.status, "Connected");
  EXPECT_EQ(snapshot->tracking_id, kId1);
  ASSERT_TRUE(snapshot->state.current_account);
  EXPECT_EQ(snapshot->state.current_account->id, "D1");
  EXPECT_EQ(order_ids(snapshot->state), (std::vector<std::string>{"o1", "o2"}));

  const auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].upgrade);
  EXPECT_EQ(requests[0].path, "/client/connector");
  EXPECT_TRUE(requests[0].query.starts_with("X-Atmosphere-tracking-id=0&")) << requests[0].query;
  EXPECT_EQ(requests[0].header("Cookie"), "JSESSIONID=s1; dx=2");
  EXPECT_EQ(requests[0].header("Origin"), platform.base_url());
  EXPECT_EQ(requests[0].header("Host"), platform.base_url().substr(7));
}

// Each ORDERS message of the snapshot adds to the orders held for its account;
// an order whose key comes again is replaced where it stands.
TEST(PushSnapshot, OrdersInSeveralMessagesAddUp) {
  const struct {
    std::string name;
    std::vector<std::string> frames;
    std::vector<std::string> ids;
    double first_quantity;
  } cases[] = {
      {"ABookInTwoMessages",
       {accounts_frame("D1"), orders_frame("D1", "o1"), orders_frame("D1", "o2")},
       {"o1", "o2"},
       1},
      {"AnUpdateAfterTheBook",
       {accounts_frame("D1"), orders_frame_of("D1", R"([{"orderId":"o1"},{"orderId":"o2"}])"),
        orders_frame_of("D1", R"([{"orderId":"o1","quantity":5}])")},
       {"o1", "o2"},
       5},
      {"HeldBackUntilTheAccountsArrive",
       {orders_frame("D1", "o1"), orders_frame("D1", "o2"), accounts_frame("D1")},
       {"o1", "o2"},
       1},
      {"TheChainIdIsTheKey",
       {accounts_frame("D1"),
        orders_frame_of("D1", R"([{"orderId":"a","orderChainId":"c","quantity":1}])"),
        orders_frame_of("D1", R"([{"orderId":"b","orderChainId":"c","quantity":2}])")},
       {"b"},
       2},
      // The held-back list takes the place of the current one: a key of the
      // list it replaced must not land on its rows.
      {"TheHeldBackListReplacesTheUnassignedOne",
       {orders_frame("", "o1"), orders_frame("D1", "x"), accounts_frame("D1"),
        orders_frame("D1", "o1")},
       {"x", "o1"},
       1},
      {"AnAccountChangeStartsAfresh",
       {accounts_frame("D1"), orders_frame("D1", "o1"), accounts_frame("D2"),
        orders_frame("D2", "o2")},
       {"o2"},
       1},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    std::vector<PushStep> script;
    for (const auto& frame : c.frames) script.push_back(PushStep::text(frame));
    script.push_back(PushStep::close());
    platform.set_push_script(script);
    const auto snapshot = connect_ws(platform.base_url(), "", quick());
    ASSERT_TRUE(snapshot) << c.name;
    EXPECT_EQ(order_ids(snapshot->state), c.ids) << c.name;
    ASSERT_FALSE(snapshot->state.orders.empty()) << c.name;
    EXPECT_EQ(snapshot->state.orders.front().quantity, c.first_quantity) << c.name;
  }
}

// The accounts frame trickles in over three seconds, a byte every quarter
// second: a read with a one-second time-out waits for all of it.
TEST(PushSnapshot, AnAccountsFrameThatTricklesInIsKept) {
  FakePlatform platform;
  platform.set_push_script({PushStep::trickle(accounts_frame("D1"), 13, 250ms)});
  PushConnectOptions options;
  options.timings =
      SnapshotTimings{.read_timeout = 1s, .accounts_window = 500ms, .settle_window = 100ms};
  const auto snapshot = connect_ws(platform.base_url(), "a=1", options);
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  ASSERT_TRUE(snapshot->state.current_account);
  EXPECT_EQ(snapshot->state.current_account->id, "D1");
}

TEST(PushSnapshot, TrackingIdPrecedenceByPhase) {
  const struct {
    std::string name;
    std::vector<PushStep> script;
    std::string tracking_id;
  } cases[] = {
      {"LaterIdOfPhaseOneWins",
       {PushStep::text(kId1), PushStep::text(kId2), PushStep::text(accounts_frame("A"))},
       kId2},
      {"FirstIdInPhaseTwoTaken", {PushStep::text(accounts_frame("A")), PushStep::text(kId2)}, kId2},
      {"PhaseTwoIdDroppedWhenOneIsKept",
       {PushStep::text(kId1), PushStep::text(accounts_frame("A")), PushStep::text(kId2)},
       kId1},
      {"AccountsFrameWithItsOwnId", {PushStep::text(kId1 + "|" + accounts_frame("A"))}, kId1},
      {"NoIdAtAll", {PushStep::text(accounts_frame("A"))}, ""},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.set_push_script(c.script);
    const auto snapshot = connect_ws(platform.base_url(), "", quick());
    ASSERT_TRUE(snapshot) << c.name;
    EXPECT_EQ(snapshot->tracking_id, c.tracking_id) << c.name;
  }
}

TEST(PushSnapshot, WithoutAccountsTheFirstWindowEndsIt) {
  FakePlatform platform;
  platform.set_push_script({PushStep::text(orders_frame("", "o1")), PushStep::silence(30s),
                            PushStep::text(accounts_frame("late"))});
  const auto started = Clock::now();
  const auto snapshot = connect_ws(platform.base_url(), "", quick());
  const auto took = Clock::now() - started;
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->state.status, "Connected");
  EXPECT_EQ(order_ids(snapshot->state), std::vector<std::string>{"o1"});
  EXPECT_FALSE(snapshot->state.current_account);
  EXPECT_GE(took, 600ms);
  EXPECT_LT(took, 15s) << "the accounts frame after 30 s of silence is never waited for";
}

TEST(PushSnapshot, ASecondAccountsFrameDoesNotExtendTheWindow) {
  FakePlatform platform;
  // The settling window (800 ms) starts at the first accounts frame and ends,
  // with 50 ms reads, by 850 ms, well before the orders at 1,300 ms; one
  // restarted by the second frame at 600 ms would still be open for them.
  platform.set_push_script({PushStep::text(accounts_frame("A")),
                            PushStep::text(accounts_frame("A")).after(600ms),
                            PushStep::text(orders_frame("A", "late")).after(700ms)});
  PushConnectOptions options = quick();
  options.timings.read_timeout = 50ms;
  options.timings.settle_window = 800ms;
  const auto snapshot = connect_ws(platform.base_url(), "", options);
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->state.orders.empty());
}

TEST(PushSnapshot, AnAccountsBodyThatDoesNotReadKeepsTheFirstWindowOpen) {
  FakePlatform platform;
  // Counted as accounts, it would end the snapshot by 350 ms (300 ms settling,
  // 50 ms reads), before the orders at 800 ms; the first window lasts until
  // 1,500 ms.
  platform.set_push_script(
      {PushStep::text(R"({"type":"ACCOUNTS","body":{"availableAccounts":null}})"),
       PushStep::text(orders_frame("", "o1")).after(800ms)});
  PushConnectOptions options = quick();
  options.timings.read_timeout = 50ms;
  options.timings.accounts_window = 1500ms;
  const auto snapshot = connect_ws(platform.base_url(), "", options);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(order_ids(snapshot->state), std::vector<std::string>{"o1"});
}

TEST(PushSnapshot, AnEndedChannelEndsTheSnapshotAtOnce) {
  const struct {
    std::string name;
    PushStep end;
  } cases[] = {
      {"CloseWithoutCode", PushStep::close()},
      {"CloseWithCode", PushStep::close(1001, "going away")},
      {"Drop", PushStep::drop()},
      {"InvalidUtf8", PushStep::invalid_utf8()},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.set_push_script({PushStep::text(kId1 + "|" + orders_frame("", "o1")), c.end,
                              PushStep::text(accounts_frame("A"))});
    // A snapshot that read on after the end would run out this long window.
    PushConnectOptions options = quick();
    options.timings.accounts_window = 30s;
    const auto started = Clock::now();
    const auto snapshot = connect_ws(platform.base_url(), "", options);
    ASSERT_TRUE(snapshot) << c.name;
    EXPECT_LT(Clock::now() - started, 10s) << c.name;
    EXPECT_EQ(snapshot->state.status, "Connected") << c.name;
    EXPECT_EQ(snapshot->tracking_id, kId1) << c.name;
    EXPECT_EQ(order_ids(snapshot->state), std::vector<std::string>{"o1"}) << c.name;
    EXPECT_FALSE(snapshot->state.current_account) << c.name;
  }
}

// A little past each bound: the store keeps the bound, and the current account.
// (The instruments' bound is shown on the store: 200,000 of them take long
// under the sanitizers.)
TEST(PushSnapshot, AFloodOfAccountsAndMetricsIsHeldToTheBounds) {
  std::vector<std::string> envelopes = {quendrix::testing::accounts_flood_envelope(10'050, "CUR")};
  for (std::string& e : quendrix::testing::metrics_flood_envelopes(1'050))
    envelopes.push_back(std::move(e));
  envelopes.push_back(quendrix::testing::equity_marker_envelope("CUR", "7.5"));
  std::vector<PushStep> steps;
  for (std::string& frame : quendrix::testing::packed_frames(envelopes))
    steps.push_back(PushStep::text(std::move(frame)));
  steps.push_back(PushStep::close());
  FakePlatform platform;
  platform.set_push_script(std::move(steps));
  // The close ends the snapshot; no window may cut the flood short.
  PushConnectOptions options = quick();
  options.timings.accounts_window = options.timings.settle_window = 600s;
  const auto snapshot = connect_ws(platform.base_url(), "", options);
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  const AppState& state = snapshot->state;
  ASSERT_EQ(state.current_account_id(), "CUR");
  ASSERT_EQ(state.accounts.size(), 10'001u);
  EXPECT_EQ(state.accounts.front().id, "MANY-0");
  EXPECT_EQ(state.accounts.back().id, "CUR");
  EXPECT_EQ(state.metrics_cache.size(), 1'001u);
  ASSERT_TRUE(state.metrics);
  EXPECT_EQ(state.metrics->equity, 7.5);
}

// Orders of other accounts that the snapshot gathers from many messages
// while no account is current, a little past each bound (3 accounts, 5
// orders): one order for each of 4 accounts, then a book of 10 for the first.
std::vector<PushStep> held_back_flood() {
  std::vector<PushStep> steps;
  for (std::string& frame :
       quendrix::testing::packed_frames(quendrix::testing::other_accounts_order_envelopes(4, 1)))
    steps.push_back(PushStep::text(std::move(frame)));
  for (std::string& frame : quendrix::testing::order_flood_frames("OTHER-0", 10, 2))
    steps.push_back(PushStep::text(std::move(frame)));
  return steps;
}

AppState snapshot_state(std::vector<PushStep> steps) {
  steps.push_back(PushStep::close());
  FakePlatform platform;
  platform.set_push_script(std::move(steps));
  PushConnectOptions options = quick();
  options.timings.accounts_window = options.timings.settle_window = 600s;
  options.limits.held_back_accounts = 3;
  options.limits.held_back_rows = 5;
  auto snapshot = connect_ws(platform.base_url(), "", options);
  EXPECT_TRUE(snapshot) << snapshot.error().display();
  return snapshot ? std::move(snapshot->state) : AppState::create();
}

TEST(PushSnapshot, OrdersHeldBackForOtherAccountsAreHeldToTheBounds) {
  const AppState state = snapshot_state(held_back_flood());
  const HeldBackRows<Order>& held = state.buffered_orders;
  EXPECT_EQ(held.lists().size(), 3u);
  EXPECT_FALSE(held.lists().contains("OTHER-3"));
  EXPECT_EQ(held.rows(), 5u);
  ASSERT_TRUE(held.lists().contains("OTHER-0"));
  // Its first order comes again in the book and keeps its place; the two
  // other accounts hold one order each.
  std::vector<std::string> ids;
  for (const Order& order : held.lists().at("OTHER-0")) ids.push_back(order.orderId.value_or("?"));
  EXPECT_EQ(ids, (std::vector<std::string>{"F0", "F1", "F2"}));
}

// Once its account list makes it current, an account takes what was held
// back for it, and from then on none of its orders is bounded.
TEST(PushSnapshot, TheCurrentAccountsOwnOrdersAreNeverDropped) {
  std::vector<PushStep> steps = held_back_flood();
  steps.push_back(PushStep::text(accounts_frame("OTHER-0")));
  steps.push_back(PushStep::text(orders_frame_of(
      "OTHER-0", R"([{"orderId":"n1"},{"orderId":"n2"},{"orderId":"n3"},{"orderId":"n4"}])")));
  steps.push_back(PushStep::text(orders_frame("OTHER-0", "n5")));
  const AppState state = snapshot_state(std::move(steps));
  EXPECT_EQ(order_ids(state),
            (std::vector<std::string>{"F0", "F1", "F2", "n1", "n2", "n3", "n4", "n5"}));
  EXPECT_TRUE(state.buffered_orders.empty());
}

TEST(PushSnapshot, AMessageSpreadOverFramesIsKeptWhole) {
  const std::string message = orders_frame("", "o|1");
  const std::string framed = std::to_string(message.size()) + "|" + message;
  FakePlatform platform;
  platform.set_push_script(
      {PushStep::text(framed.substr(0, 20)), PushStep::text(framed.substr(20))});
  const auto snapshot = connect_ws(platform.base_url(), "", quick());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(order_ids(snapshot->state), std::vector<std::string>{"o|1"});
}

TEST(PushSnapshot, OverTls) {
  FakePlatform platform(FakePlatformOptions{.tls = true});
  platform.set_push_script({PushStep::text(kId1 + "|" + accounts_frame("T1"))});
  PushConnectOptions options = quick();
  options.socket.root_certificates = platform.ca_pem();
  ASSERT_TRUE(platform.base_url().starts_with("https://"));
  const auto snapshot = connect_ws(platform.base_url(), "c=1", options);
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  EXPECT_EQ(snapshot->tracking_id, kId1);
  EXPECT_EQ(snapshot->state.current_account->id, "T1");
}

TEST(PushSnapshot, ConnectFailuresAreWebSocketErrors) {
  FakePlatform refusing;
  refusing.set_push_gate([](const quendrix::testing::RecordedRequest&) {
    return quendrix::testing::FakeResponse::text(403, "no");
  });
  FakePlatform untrusted(FakePlatformOptions{.tls = true});
  std::uint16_t closed_port = 0;
  {
    FakePlatform gone;
    closed_port = gone.port();
  }
  const std::string bases[] = {refusing.base_url(), untrusted.base_url(),
                               "http://127.0.0.1:" + std::to_string(closed_port)};
  for (const auto& base : bases) {
    const auto snapshot = connect_ws(base, "", quick());
    ASSERT_FALSE(snapshot) << base;
    EXPECT_EQ(snapshot.error().kind(), CoreErrorKind::WebSocket) << base;
  }
  const auto unbuildable = connect_ws(refusing.base_url(), "a\nb", quick());
  ASSERT_FALSE(unbuildable);
  EXPECT_TRUE(unbuildable.error().text().starts_with("Failed to build WS request: "));
  EXPECT_EQ(refusing.requests().size(), 1u) << "nothing is sent for an unbuildable request";
}

}  // namespace
}  // namespace quendrix::dxtrade
