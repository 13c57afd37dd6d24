#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ibkr/stream/order_stream.h"
#include "tws_order_builders.h"

namespace quendrix::ibkr {
namespace {

tws::OpenOrder open_order(std::int32_t id, double quantity) {
  return quendrix::testing::fake_tws::open_order_of(
      {.id = id,
       .contract = quendrix::testing::fake_tws::contract_of({.symbol = "AAPL"}),
       .action = "BUY",
       .quantity = quantity,
       .type = "LMT",
       .limit = 10,
       .account = "DU111",
       .status = "Submitted"});
}

// The one order of the event the tracker gives for `update`, if any.
std::optional<Order> take(OrderTracker& tracker, tws::OrderUpdate update) {
  auto event = tracker.take(std::move(update), "SELECTED");
  if (!event) return std::nullopt;
  EXPECT_EQ(event->account_id, "SELECTED");
  EXPECT_EQ(event->orders.size(), 1u);
  return event->orders.at(0);
}

tws::OrderStatus status(std::int32_t id, const char* text, double filled) {
  tws::OrderStatus s;
  s.order_id = id;
  s.status = text;
  s.filled = filled;
  s.remaining = 100 - filled;
  s.avg_fill_price = filled > 0 ? 10.0 : 0.0;
  return s;
}

TEST(OrderTracker, StatusWaitsForItsOrderAndTheLatestOfEachIsUsed) {
  PlacedOrders placed;
  OrderTracker tracker(placed);
  EXPECT_EQ(take(tracker, status(7, "PreSubmitted", 0)), std::nullopt);
  EXPECT_EQ(take(tracker, status(7, "Submitted", 30)), std::nullopt);

  auto order = take(tracker, open_order(7, 100));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, "WORKING");
  EXPECT_EQ(order->filledQuantity, 30.0);
  EXPECT_EQ(order->remainingQuantity, 70.0);
  EXPECT_EQ(order->averagePrice, 10.0);

  // A later status of a known order is sent at once, over the stored terms.
  order = take(tracker, status(7, "Filled", 100));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, "FILLED");
  EXPECT_EQ(order->quantity, 100.0);

  // A replaced openOrder keeps the stored status.
  order = take(tracker, open_order(7, 150));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->quantity, 150.0);
  EXPECT_EQ(order->status, "FILLED");

  // Another order without any status has no fill figures.
  order = take(tracker, open_order(8, 5));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->orderId, "8");
  EXPECT_EQ(order->filledQuantity, std::nullopt);
}

TEST(OrderTracker, ExecutionsCommissionsAndNoticesSendNothingAndChangeNothing) {
  PlacedOrders placed;
  OrderTracker tracker(placed);
  tws::ExecDetails execution;
  execution.execution.order_id = 3;
  EXPECT_EQ(take(tracker, execution), std::nullopt);
  EXPECT_EQ(take(tracker, tws::CommissionReport{}), std::nullopt);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(take(tracker, tws::ErrorNotice{3, 201, "Order rejected - reason: no funds", ""}),
            std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ibkr] order 3 rejected: 201 Order rejected - reason: no funds\n");
  auto order = take(tracker, open_order(3, 1));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->filledQuantity, std::nullopt);
}

TEST(OrderTracker, OnlyRefusalsOfOrdersAreReported) {
  PlacedOrders placed;
  OrderTracker tracker(placed);
  ::testing::internal::CaptureStderr();
  take(tracker, tws::ErrorNotice{-1, 1100, "Connectivity between IB and TWS has been lost", ""});
  take(tracker, tws::ErrorNotice{4, 2109, "Order Event Warning", ""});
  take(tracker, tws::ErrorNotice{4, 202, "Order Canceled - reason:", ""});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// An order as place_order remembers it: the terms sent, no state from TWS.
tws::OpenOrder sent_order(std::int32_t id, const char* account) {
  tws::OpenOrder sent;
  sent.order_id = id;
  sent.contract = quendrix::testing::fake_tws::contract_of({.symbol = "MSFT", .sec_type = "STK"});
  sent.order.order_id = id;
  sent.order.action = "SELL";
  sent.order.total_quantity = 5;
  sent.order.order_type = "LMT";
  sent.order.lmt_price = 301.5;
  sent.order.tif = "GTC";
  sent.order.account = account;
  return sent;
}

TEST(OrderTracker, ARefusalOfAnOrderPlacedHereSendsItRejectedToItsAccount) {
  const struct {
    std::int32_t code;
    const char* message;
  } refusals[] = {
      {201, "Order rejected - reason: The account does not have enough buying power"},
      {321, "Error validating request.-'bN' : cause - Invalid order size"},
      {103, "Duplicate order id"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.code);
    PlacedOrders placed;
    placed.remember(sent_order(530, "DU222"));
    OrderTracker tracker(placed);
    ::testing::internal::CaptureStderr();
    // The account was switched since the order went out: it still goes to DU222.
    auto event = tracker.take(tws::ErrorNotice{530, refusal.code, refusal.message, ""}, "DU111");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("[ibkr] order 530 rejected: {} {}\n", refusal.code, refusal.message));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->account_id, "DU222");
    ASSERT_EQ(event->orders.size(), 1u);
    const Order& order = event->orders[0];
    EXPECT_EQ(order.account, "DU222");
    EXPECT_EQ(order.orderId, "530");
    EXPECT_EQ(order.orderChainId, "530");
    EXPECT_EQ(order.instrument, "MSFT");
    EXPECT_EQ(order.side, "SELL");
    EXPECT_EQ(order.type, "LIMIT");
    EXPECT_EQ(order.quantity, 5.0);
    EXPECT_EQ(order.limitPrice, 301.5);
    EXPECT_EQ(order.tif, "GTC");
    EXPECT_EQ(order.status, "REJECTED");
    EXPECT_EQ(order.finalStatus, true);
    EXPECT_EQ(order.filledQuantity, std::nullopt);

    // Shown once: another notice for the same order adds nothing.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(tracker.take(tws::ErrorNotice{530, 201, "again", ""}, "DU111"));
    ::testing::internal::GetCapturedStderr();
  }
}

TEST(OrderTracker, NoticesThatRejectNoOrderPlacedHereInventNone) {
  PlacedOrders placed;
  placed.remember(sent_order(7, "DU111"));
  OrderTracker tracker(placed);
  ::testing::internal::CaptureStderr();
  // An order id this session never placed (another client's, or a request's).
  EXPECT_FALSE(tracker.take(tws::ErrorNotice{8, 201, "Order rejected - reason: x", ""}, "DU111"));
  // A warning, a held short sale, a cancel confirmation, refused cancels and
  // farm notices leave the placed order working.
  for (const std::int32_t code : {399, 404, 202, 161, 10148, 2109, 10167}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(tracker.take(tws::ErrorNotice{7, code, "notice", ""}, "DU111"));
  }
  ::testing::internal::GetCapturedStderr();
  // Still remembered: a rejection after them shows it.
  ::testing::internal::CaptureStderr();
  auto event = tracker.take(tws::ErrorNotice{7, 201, "Order rejected - reason: x", ""}, "DU111");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->orders.at(0).status, "REJECTED");
}

TEST(PlacedOrders, KeepsTheNewestUpToItsCapacity) {
  PlacedOrders placed(2);
  for (std::int32_t id : {1, 2, 3}) placed.remember(sent_order(id, "DU111"));
  EXPECT_FALSE(placed.take(1));
  ASSERT_TRUE(placed.take(2));
  EXPECT_FALSE(placed.take(2));  // taken once
  EXPECT_TRUE(placed.take(3));
}

}  // namespace
}  // namespace quendrix::ibkr
