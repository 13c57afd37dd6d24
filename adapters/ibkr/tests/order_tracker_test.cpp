#include <gtest/gtest.h>

#include "ibkr/order_stream.h"
#include "tws_order_builders.h"

namespace quendrix::ibkr {
namespace {

tws::OpenOrder open_order(std::int32_t id, double quantity) {
  return fake_tws::open_order_of({.id = id,
                                  .contract = fake_tws::contract_of({.symbol = "AAPL"}),
                                  .action = "BUY",
                                  .quantity = quantity,
                                  .type = "LMT",
                                  .limit = 10,
                                  .account = "DU111",
                                  .status = "Submitted"});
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
  OrderTracker tracker;
  EXPECT_EQ(tracker.take(status(7, "PreSubmitted", 0)), std::nullopt);
  EXPECT_EQ(tracker.take(status(7, "Submitted", 30)), std::nullopt);

  auto order = tracker.take(open_order(7, 100));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, "WORKING");
  EXPECT_EQ(order->filledQuantity, 30.0);
  EXPECT_EQ(order->remainingQuantity, 70.0);
  EXPECT_EQ(order->averagePrice, 10.0);

  // A later status of a known order is sent at once, over the stored terms.
  order = tracker.take(status(7, "Filled", 100));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, "FILLED");
  EXPECT_EQ(order->quantity, 100.0);

  // A replaced openOrder keeps the stored status.
  order = tracker.take(open_order(7, 150));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->quantity, 150.0);
  EXPECT_EQ(order->status, "FILLED");

  // Another order without any status has no fill figures.
  order = tracker.take(open_order(8, 5));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->orderId, "8");
  EXPECT_EQ(order->filledQuantity, std::nullopt);
}

TEST(OrderTracker, ExecutionsCommissionsAndNoticesSendNothingAndChangeNothing) {
  OrderTracker tracker;
  tws::ExecDetails execution;
  execution.execution.order_id = 3;
  EXPECT_EQ(tracker.take(execution), std::nullopt);
  EXPECT_EQ(tracker.take(tws::CommissionReport{}), std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tracker.take(tws::ErrorNotice{3, 201, "Order rejected - reason: no funds", ""}),
            std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ibkr] order 3 rejected: 201 Order rejected - reason: no funds\n");
  auto order = tracker.take(open_order(3, 1));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->filledQuantity, std::nullopt);
}

TEST(OrderTracker, OnlyRefusalsOfOrdersAreReported) {
  OrderTracker tracker;
  testing::internal::CaptureStderr();
  tracker.take(tws::ErrorNotice{-1, 1100, "Connectivity between IB and TWS has been lost", ""});
  tracker.take(tws::ErrorNotice{4, 2109, "Order Event Warning", ""});
  tracker.take(tws::ErrorNotice{4, 202, "Order Canceled - reason:", ""});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quendrix::ibkr
