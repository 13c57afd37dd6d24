/*
 * Tests how TWS open orders and order statuses become the shared Order model: status names, sides,
 * order types, times in force, prices, fill figures and the chain key. Each test builds the fixed
 * AAPL limit order from open_order, changes a field or two, and compares what ibkr_order_to_model
 * or map_ibkr_status returns. The key test also checks that other_client_order reads back only the
 * keys the model writes for another client's orders.
 */
#include "ibkr/reads/order_model.h"

#include <limits>

#include <gtest/gtest.h>

#include "tws_order_builders.h"

namespace quendrix::ibkr {
namespace {

// A 100-share GTC buy of AAPL at 185.5 in DU111, still PreSubmitted; only the id varies, so each
// test changes just the fields it checks.
tws::OpenOrder open_order(std::int32_t id) {
  return quendrix::testing::fake_tws::open_order_of(
      {.id = id,
       .contract = quendrix::testing::fake_tws::contract_of({.symbol = "AAPL"}),
       .action = "BUY",
       .quantity = 100,
       .type = "LMT",
       .limit = 185.5,
       .tif = "GTC",
       .account = "DU111",
       .status = "PreSubmitted"});
}

TEST(MapIbkrStatus, MapsKnownStatusesAndUpperCasesTheRest) {
  // Statuses without a shared name pass through upper-cased with full case mapping, so "straße"
  // grows to "STRASSE"; PendingCancel is one of these, and the empty status stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"ApiPending", "PENDING"},
      {"PendingSubmit", "PENDING"},
      {"PreSubmitted", "PENDING"},
      {"Submitted", "WORKING"},
      {"Filled", "FILLED"},
      {"Cancelled", "CANCELLED"},
      {"ApiCancelled", "CANCELLED"},
      {"Inactive", "REJECTED"},
      {"PendingCancel", "PENDINGCANCEL"},
      {"submitted", "SUBMITTED"},
      {"", ""},
      {"straße", "STRASSE"},
  };
  for (const auto& [tws_status, shared] : cases) {
    EXPECT_EQ(map_ibkr_status(tws_status), shared) << tws_status;
  }
}

// Order ids are per TWS client: ours go by the order id cancelOrder takes,
// another client's by its id, client and permId, read back for a refusal.
TEST(IbkrOrderKey, OursByOrderIdOthersByClientAndPermId) {
  // Each case sets the client id and permId on order 530 and gives the expected chain key and the
  // order id and client pair read back from it. Our client id is 2001, passed as the last
  // argument. A permId of 0 drops the third part ("530/7"), and client 0 still counts as another
  // client.
  const struct {
    std::int32_t client;
    std::int64_t perm;
    std::string key;
    std::optional<std::pair<std::int32_t, std::int32_t>> other;
  } cases[] = {
      {2001, 9001, "530", std::nullopt},
      {7, 9002, "530/7/9002", std::pair{530, 7}},
      {7, 0, "530/7", std::pair{530, 7}},
      {0, 9003, "530/0/9003", std::pair{530, 0}},
  };
  for (const auto& c : cases) {
    tws::OpenOrder o = open_order(530);
    o.order.client_id = c.client;
    o.order.perm_id = c.perm;
    const Order model = ibkr_order_to_model(o, nullptr, 2001);
    EXPECT_EQ(model.orderChainId, c.key);
    EXPECT_EQ(model.orderId, "530");
    const auto other = other_client_order(c.key);
    EXPECT_EQ(other ? std::optional(std::pair{other->order_id, other->client_id}) : std::nullopt,
              c.other)
        << c.key;
  }
  // A bare id is our own order, so it reads back nothing. So does any key that is not two or three
  // slash-separated integers.
  for (const char* text : {"530", "-1", "a/7", "530/", "530/7/x", "/7", "530/7/1/2"}) {
    EXPECT_FALSE(other_client_order(text)) << text;
  }
}

// With no status, the status comes from the open order's own state: PreSubmitted gives PENDING.
// LMT gives LIMIT, tif and timeInForce both carry GTC, and the fill fields keep their defaults.
TEST(IbkrOrderToModel, WithoutStatusTakesTheOrderStateAndNoFills) {
  Order expected;
  expected.account = "DU111";
  expected.orderId = "-1";
  expected.type = "LIMIT";
  expected.instrument = "AAPL";
  expected.status = "PENDING";
  expected.side = "BUY";
  expected.tif = "GTC";
  expected.orderChainId = "-1";
  expected.quantity = 100;
  expected.limitPrice = 185.5;
  expected.timeInForce = "GTC";
  EXPECT_EQ(ibkr_order_to_model(open_order(-1), nullptr), expected);
}

// A status replaces the order state and supplies the filled and remaining figures. The average
// price is kept only when positive: the default gives none, 185.25 is kept and NaN is dropped.
TEST(IbkrOrderToModel, StatusGivesFillsAndOnlyAPositiveAveragePrice) {
  tws::OrderStatus status;
  status.order_id = 5;
  status.status = "Submitted";
  status.remaining = 100;
  Order order = ibkr_order_to_model(open_order(5), &status);
  EXPECT_EQ(order.status, "WORKING");
  EXPECT_EQ(order.filledQuantity, 0.0);
  EXPECT_EQ(order.remainingQuantity, 100.0);
  EXPECT_EQ(order.averagePrice, std::nullopt);

  status.filled = 40;
  status.avg_fill_price = 185.25;
  EXPECT_EQ(ibkr_order_to_model(open_order(5), &status).averagePrice, 185.25);
  status.avg_fill_price = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ibkr_order_to_model(open_order(5), &status).averagePrice, std::nullopt);
}

// SSHORT and SLONG both become SELL. TRAIL and the lowercase "mkt" pass unchanged, unlike
// statuses, which are upper-cased. Only the exact DAY, GTC, IOC and GTD survive as times in force;
// FOK, OPG and "gtc" fall back to DAY.
TEST(IbkrOrderToModel, MapsSidesTypesAndTimesInForce) {
  struct Case {
    const char* action;
    const char* order_type;
    const char* tif;
    const char* side;
    const char* type;
    const char* shared_tif;
  } cases[] = {
      {"SELL", "MKT", "DAY", "SELL", "MARKET", "DAY"},
      {"SSHORT", "STP", "IOC", "SELL", "STOP", "IOC"},
      {"SLONG", "STP LMT", "GTD", "SELL", "STOP_LIMIT", "GTD"},
      {"BUY", "TRAIL", "FOK", "BUY", "TRAIL", "DAY"},
      {"BUY", "mkt", "OPG", "BUY", "mkt", "DAY"},
      {"BUY", "LMT", "gtc", "BUY", "LIMIT", "DAY"},
  };
  for (const auto& c : cases) {
    tws::OpenOrder open = open_order(1);
    open.order.action = c.action;
    open.order.order_type = c.order_type;
    open.order.tif = c.tif;
    // With the limit cleared, limitPrice is empty even for a limit order, so it follows the field
    // and not the type.
    open.order.lmt_price.reset();
    const Order order = ibkr_order_to_model(open, nullptr);
    EXPECT_EQ(order.side, c.side) << c.action;
    EXPECT_EQ(order.type, c.type) << c.order_type;
    EXPECT_EQ(order.tif, c.shared_tif) << c.tif;
    EXPECT_EQ(order.timeInForce, c.shared_tif) << c.tif;
    EXPECT_EQ(order.limitPrice, std::nullopt);
  }
}

}  // namespace
}  // namespace quendrix::ibkr
