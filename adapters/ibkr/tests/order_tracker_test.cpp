#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ibkr/stream/notice_text.h"
#include "ibkr/stream/order_stream.h"
#include "text/utf8.h"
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

// The one order of the event the tracker gives for `update`, if any; the
// event is the order's own account's.
std::optional<Order> take(OrderTracker& tracker, tws::OrderUpdate update) {
  auto event = tracker.take(std::move(update), "SELECTED");
  if (!event) return std::nullopt;
  EXPECT_EQ(event->account_id, event->orders.at(0).account.value_or("SELECTED"));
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

// A read's answers reach the order stream too: another client's order 530
// and its statuses must not take the place of ours.
TEST(OrderTracker, AnotherClientsOrderOfOurIdLeavesOursAlone) {
  PlacedOrders placed;
  OrderTracker tracker(placed, 2001);
  const auto of_client = [](std::int32_t client, tws::OpenOrder o) {
    return quendrix::testing::fake_tws::placed_by(client, std::move(o));
  };
  const auto status_of_client = [](std::int32_t client, tws::OrderStatus s) {
    s.client_id = client;
    return s;
  };
  auto ours = take(tracker, of_client(2001, open_order(530, 7)));
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->orderChainId, "530");
  EXPECT_EQ(take(tracker, of_client(7, open_order(530, 3))), std::nullopt);
  EXPECT_EQ(take(tracker, status_of_client(7, status(530, "Filled", 3))), std::nullopt);

  ours = take(tracker, status_of_client(2001, status(530, "Submitted", 2)));
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->quantity, 7.0);
  EXPECT_EQ(ours->status, "WORKING");
  EXPECT_EQ(ours->filledQuantity, 2.0);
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

// Each notice for an order says what it is on one line: "rejected" only for
// the codes that refuse it; session and farm notices say nothing.
TEST(OrderTracker, NoticesForAnOrderSayWhatTheyAreOnOneLine) {
  const struct {
    tws::ErrorNotice notice;
    const char* line;  // empty: no line
  } cases[] = {
      {{4, 399, "Order Message:\nBUY 5 MSFT NASDAQ.NMS\r\nWarning: held until 09:30", ""},
       "[ibkr] order 4 notice: 399 Order Message: BUY 5 MSFT NASDAQ.NMS Warning: held until "
       "09:30\n"},
      {{4, 404, "Shares for this order are not immediately available for short sale.", ""},
       "[ibkr] order 4 notice: 404 Shares for this order are not immediately available for short "
       "sale.\n"},
      {{4, 201, "Order rejected - reason:\nno funds", ""},
       "[ibkr] order 4 rejected: 201 Order rejected - reason: no funds\n"},
      {{-1, 1100, "Connectivity between IB and TWS has been lost", ""}, ""},
      {{-1, 1102, "Connectivity between IB and TWS has been restored - data maintained.", ""}, ""},
      {{4, 2109, "Order Event Warning", ""}, ""},
      {{4, 202, "Order Canceled - reason:The order price is outside of the allowable price limits",
        ""},
       "[ibkr] order 4 notice: 202 Order Canceled - reason:The order price is outside of the "
       "allowable price limits\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice.code);
    PlacedOrders placed;
    OrderTracker tracker(placed);
    ::testing::internal::CaptureStderr();
    take(tracker, c.notice);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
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
      // TWS API message codes (interactivebrokers.com apiguide, "API Message
      // Codes"): "Price is out of the range defined by the Percentage setting
      // at order defaults frame. The order will not be transmitted."
      {109, "Price is out of the range defined by the Percentage setting at order defaults frame."},
      // TWS's refusal of an order the account may not trade, "No trading
      // permissions." (as TWS words it, quoted in the public issue thread
      // QuantConnect/Lean.Brokerages.InteractiveBrokers#245).
      {460, "No trading permissions."},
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
    EXPECT_EQ(order.actionCode, fmt::format("{} {}", refusal.code, refusal.message));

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

// TWS may cancel an order before confirming it (its price check): an order
// placed here shows cancelled as it was sent; one placed elsewhere stays
// unknown until its openOrder.
TEST(OrderTracker, ACancelBeforeAnyOpenOrderShowsAnOrderPlacedHere) {
  for (const char* cancelled : {"Cancelled", "ApiCancelled"}) {
    SCOPED_TRACE(cancelled);
    PlacedOrders placed;
    placed.remember(sent_order(530, "DU222"));
    OrderTracker tracker(placed);
    EXPECT_FALSE(take(tracker, status(530, "PreSubmitted", 0)));
    auto order = take(tracker, status(530, cancelled, 0));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->orderId, "530");
    EXPECT_EQ(order->instrument, "MSFT");
    EXPECT_EQ(order->limitPrice, 301.5);
    EXPECT_EQ(order->status, "CANCELLED");
    EXPECT_EQ(order->remainingQuantity, 100.0);
    // A repeat of the status finds the order known now.
    EXPECT_TRUE(take(tracker, status(530, cancelled, 0)));
    EXPECT_FALSE(take(tracker, status(531, cancelled, 0)));
  }
}

// TWS's reason for cancelling an order reaches the cancelled order, whether
// the notice comes before its status or after it, for an order placed here
// and never confirmed as for one TWS confirmed; other orders keep none.
TEST(OrderTracker, ACancelledOrderCarriesTwsReason) {
  constexpr const char* kReason = "202 Order Canceled - reason:price outside the limits";
  const tws::ErrorNotice notice{530, 202, "Order Canceled - reason:price outside the limits", ""};
  const struct {
    const char* name;
    bool confirmed;  // TWS sent an openOrder first
    bool reason_first;
  } cases[] = {{"placed here, reason first", false, true},
               {"placed here, status first", false, false},
               {"confirmed, reason first", true, true},
               {"confirmed, status first", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedOrders placed;
    placed.remember(sent_order(530, "DU222"));
    OrderTracker tracker(placed);
    ::testing::internal::CaptureStderr();
    if (c.confirmed) {
      ASSERT_TRUE(take(tracker, open_order(530, 5)));
    }
    std::optional<Order> last;
    if (c.reason_first) last = take(tracker, notice);
    EXPECT_EQ(last, std::nullopt) << "a reason alone changes nothing shown";
    last = take(tracker, status(530, "Cancelled", 0));
    ASSERT_TRUE(last);
    if (!c.reason_first) {
      EXPECT_EQ(last->actionCode, std::nullopt);
      last = take(tracker, notice);
      ASSERT_TRUE(last) << "the reason after the status sends the order again";
    }
    EXPECT_EQ(last->status, "CANCELLED");
    EXPECT_EQ(last->actionCode, kReason);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("[ibkr] order 530 notice: {}\n", kReason));
  }
  // Reasons for orders neither known nor placed here are not kept.
  PlacedOrders placed;
  OrderTracker tracker(placed);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(take(tracker, tws::ErrorNotice{9, 202, "Order Canceled - reason:", ""}));
  ::testing::internal::GetCapturedStderr();
  auto other = take(tracker, open_order(9, 1));
  ASSERT_TRUE(other);
  other = take(tracker, status(9, "Cancelled", 0));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->actionCode, std::nullopt);
}

// Each order under its own account, whichever is selected, and one that
// names none under the selected account; the order carries its own.
TEST(OrderTracker, AnOrderIsSentUnderItsOwnAccount) {
  const struct {
    const char* account;
    const char* event_account;
    std::optional<std::string> order_account;
  } cases[] = {
      {"DU111", "DU111", "DU111"}, {"U222", "U222", "U222"}, {"", "SELECTED", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    PlacedOrders placed;
    OrderTracker tracker(placed);
    tws::OpenOrder order = open_order(7, 1);
    order.order.account = c.account;
    auto event = tracker.take(std::move(order), "SELECTED");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->account_id, c.event_account);
    EXPECT_EQ(event->orders.at(0).account, c.order_account);
  }
}

// A reason of a mebibyte reaches its order cut to a few hundred characters,
// whole characters, with a mark; what the tracker keeps of many such reasons
// stays bounded however many orders TWS cancels.
TEST(OrderTracker, CancelReasonsAreCutAndWhatIsKeptIsBounded) {
  std::string huge = "Order Canceled - reason:";
  while (huge.size() < (1u << 20)) huge += "\u00e9";
  constexpr int kOrders = 400;
  PlacedOrders placed;
  OrderTracker tracker(placed);
  std::size_t line_bytes = 0;
  for (int id = 1; id <= kOrders; ++id) {
    ASSERT_TRUE(take(tracker, open_order(id, 1)));
    ASSERT_TRUE(take(tracker, status(id, "Cancelled", 0)));
    ::testing::internal::CaptureStderr();
    auto order = take(tracker, tws::ErrorNotice{id, 202, huge, ""});
    line_bytes += ::testing::internal::GetCapturedStderr().size();
    ASSERT_TRUE(order);
    const std::string& reason = order->actionCode.value();
    ASSERT_TRUE(reason.starts_with("202 Order Canceled - reason:\u00e9"));
    ASSERT_TRUE(reason.ends_with("\u00e9\u2026"));
    ASSERT_EQ(text::utf8_char_count(reason), 4 + kNoticeTextChars + 1);
  }
  // The newest orders' reasons, some hundred kilobytes, not 400 MiB.
  EXPECT_LE(tracker.cancel_reasons().bytes(),
            CancelReasons::kDefaultCapacity * (4 + 2 * kNoticeTextChars));
  EXPECT_LT(line_bytes, kOrders * 1024u);
  // A repeat of the newest order's status still shows its reason.
  auto repeated = take(tracker, status(kOrders, "Cancelled", 0));
  ASSERT_TRUE(repeated);
  EXPECT_TRUE(repeated->actionCode);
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
