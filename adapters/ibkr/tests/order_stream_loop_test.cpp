#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "filled_stream.h"
#include "ibkr/stream/order_stream.h"
#include "process_health.h"
#include "tws_order_builders.h"
#include "work_bound.h"

namespace quendrix::ibkr {
namespace {

using ::quendrix::testing::WorkBound;
using testing::closed_end;
using testing::FilledStream;

tws::OpenOrder open_order(std::int32_t id) {
  return quendrix::testing::fake_tws::open_order_of(
      {.id = id,
       .contract = quendrix::testing::fake_tws::contract_of({.symbol = "AAPL"}),
       .action = "BUY",
       .quantity = 10,
       .type = "MKT",
       .account = "DU111",
       .status = "Submitted"});
}

tws::OrderStatus filled(std::int32_t id) {
  tws::OrderStatus status;
  status.order_id = id;
  status.status = "Filled";
  status.filled = 10;
  status.avg_fill_price = 5;
  return status;
}

std::vector<StateEvent::Orders> received(EventReceiver& receiver) {
  std::vector<StateEvent::Orders> events;
  for (;;) {
    auto next = receiver.try_recv();
    auto* event = std::get_if<StateEvent>(&next);
    if (!event) return events;
    events.push_back(std::get<StateEvent::Orders>(std::move(event->payload)));
  }
}

struct LoopTest : ::testing::Test {
  ShutdownFlag shutdown = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<IbkrBroker> broker =
      std::make_shared<IbkrBroker>(nullptr, "DU111", shutdown, Timings{.order_idle_pause = {}});
};

// Each under the order's own account, whichever account is selected: the
// state lists only the current account's, the order log gets every one.
TEST_F(LoopTest, SendsOneOrderPerEventUnderItsOwnAccountUntilTheSessionEnds) {
  FilledStream<tws::OrderUpdate> updates(
      {filled(2), open_order(1), tws::CommissionReport{}, open_order(2), filled(1)}, closed_end());
  auto [sender, receiver] = make_event_channel();
  ASSERT_TRUE(broker->set_account("U222"));
  order_stream_loop(updates.stream, *broker, *shutdown, sender);

  const auto events = received(receiver);
  ASSERT_EQ(events.size(), 3u);
  const char* ids[] = {"1", "2", "1"};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].account_id, "DU111");
    ASSERT_EQ(events[i].orders.size(), 1u);
    EXPECT_EQ(events[i].orders[0].orderId, ids[i]);
    EXPECT_EQ(events[i].orders[0].account, "DU111");
  }
  EXPECT_EQ(events[0].orders[0].status, "WORKING");
  EXPECT_EQ(events[1].orders[0].status, "FILLED");  // its status came first
  EXPECT_EQ(events[2].orders[0].averagePrice, 5.0);
}

tws::OrderStatus part_filled(std::int32_t id, double filled) {
  tws::OrderStatus status;
  status.order_id = id;
  status.status = "Submitted";
  status.filled = filled;
  status.remaining = 10 - filled;
  return status;
}

// A storm the terminal does not take: the channel fills, the loop still
// empties the subscription, and what waits is one event per order, made from
// its newest update once the terminal takes again.
TEST_F(LoopTest, WhileTheChannelIsFullAnOrdersUpdatesFoldIntoItsNewest) {
  constexpr std::int32_t kOrders = 3;
  constexpr int kRounds = 5000;  // more than a full channel holds
  FilledStream<tws::OrderUpdate> updates({});
  for (std::int32_t id = 1; id <= kOrders; ++id) updates.mailbox->push(open_order(id));
  for (int round = 0; round < kRounds; ++round) {
    for (std::int32_t id = 1; id <= kOrders; ++id) {
      updates.mailbox->push(part_filled(id, round % 10));
    }
  }
  for (std::int32_t id = 1; id <= kOrders; ++id) updates.mailbox->push(filled(id));
  auto [sender, receiver] = make_event_channel();
  // Full before the loop starts: a storm this far ahead folds even with room.
  Order earlier;
  earlier.orderId = "0";
  earlier.status = "WORKING";
  while (sender.try_send(StateEvent::Orders{"DU111", {earlier}})) {
  }
  std::thread loop(
      [&, &sender = sender] { order_stream_loop(updates.stream, *broker, *shutdown, sender); });
  const bool emptied = WorkBound(std::chrono::seconds(30)).waits_until([&] {
    return updates.mailbox->waiting() == 0;
  });
  const std::size_t left = updates.mailbox->waiting();
  const std::size_t queued = sender.queued();
  std::size_t events = 0;
  std::map<std::string, std::string> last_status;
  const bool all_filled = WorkBound(std::chrono::seconds(30)).waits_until([&] {
    for (auto& event : received(receiver)) {
      ++events;
      if (event.orders.at(0).orderId != "0") {
        last_status[*event.orders.at(0).orderId] = *event.orders.at(0).status;
      }
    }
    return last_status.size() == kOrders &&
           std::ranges::all_of(last_status, [](const auto& s) { return s.second == "FILLED"; });
  });
  shutdown->store(true);
  loop.join();
  EXPECT_TRUE(emptied) << left << " updates left on the subscription";
  EXPECT_EQ(queued, kEventChannelCapacity);
  EXPECT_TRUE(all_filled);
  // The full channel, then one folded event per order.
  EXPECT_LE(events, kEventChannelCapacity + kOrders);
}

// The reader far ahead of the loop while the channel has room: what piled up
// folds into one event per order instead of one per update, so the
// subscription does not grow as fast as TWS sends.
TEST_F(LoopTest, UpdatesPiledUpOnTheSubscriptionFoldEvenWithRoom) {
  constexpr std::int32_t kOrders = 3;
  constexpr int kRounds = 5000;
  std::vector<tws::OrderUpdate> storm;
  for (std::int32_t id = 1; id <= kOrders; ++id) storm.emplace_back(open_order(id));
  for (int round = 0; round < kRounds; ++round) {
    for (std::int32_t id = 1; id <= kOrders; ++id) storm.emplace_back(part_filled(id, round % 10));
  }
  for (std::int32_t id = 1; id <= kOrders; ++id) storm.emplace_back(filled(id));
  FilledStream<tws::OrderUpdate> updates(std::move(storm), closed_end());
  auto [sender, receiver] = make_event_channel(sync::kUnbounded);
  order_stream_loop(updates.stream, *broker, *shutdown, sender);

  std::map<std::string, std::string> last_status;
  std::size_t events = 0;
  for (auto& event : received(receiver)) {
    ++events;
    last_status[*event.orders.at(0).orderId] = *event.orders.at(0).status;
  }
  EXPECT_EQ(last_status, (std::map<std::string, std::string>{
                             {"1", "FILLED"}, {"2", "FILLED"}, {"3", "FILLED"}}));
  EXPECT_LT(events, static_cast<std::size_t>(kOrders * kRounds / 10));
}

TEST_F(LoopTest, ShutdownEndsTheLoopBeforeWaitingUpdates) {
  FilledStream<tws::OrderUpdate> updates({open_order(1)});
  auto [sender, receiver] = make_event_channel();
  shutdown->store(true);
  order_stream_loop(updates.stream, *broker, *shutdown, sender);
  EXPECT_TRUE(received(receiver).empty());
  EXPECT_TRUE(updates.stream.poll().has_value());
}

TEST_F(LoopTest, ADroppedReceiverEndsTheLoopAtTheFirstSend) {
  FilledStream<tws::OrderUpdate> updates({filled(1), open_order(1), open_order(2)});
  auto channel = make_event_channel();
  { auto dropped = std::move(channel.second); }
  order_stream_loop(updates.stream, *broker, *shutdown, channel.first);
  const auto left = updates.stream.poll();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(std::get<tws::Boxed<tws::OpenOrder>>(*left)->order_id, 2);
}

TEST_F(LoopTest, TheThreadWritesItsExitLine) {
  FilledStream<tws::OrderUpdate> updates({}, closed_end());
  auto [sender, receiver] = make_event_channel();
  ::testing::internal::CaptureStderr();
  order_stream_thread(std::move(sender), std::move(updates.stream), broker, shutdown);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ibkr] order stream thread exited\n");
  // Its sending end went with it: the channel is closed.
  EXPECT_TRUE(std::holds_alternative<sync::Disconnected>(receiver.try_recv()));
}

}  // namespace
}  // namespace quendrix::ibkr
