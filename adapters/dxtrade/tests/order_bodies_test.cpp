/*
 * Checks the order and close-position request bodies and the request id helpers. Bodies are
 * compact JSON with keys in alphabetical order, so a change to key order or number formatting
 * fails here at once. The quantity sign, the limit price, the leg's instrument id and the request
 * number taken from a UUID are each tried over a table of edge cases.
 */
#include "dxtrade/rest/order_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dxtrade/rest/request_id.h"

namespace quendrix::dxtrade {
namespace {

TEST(OrderRequestBody, LimitBuyInKeyOrder) {
  const OrderTicket ticket{.symbol = "AAPL",
                           .side = "BUY",
                           .order_type = "LIMIT",
                           .quantity = 100,
                           .limit_price = 150.25,
                           .time_in_force = "DAY"};
  EXPECT_EQ(order_request_body(ticket, "ACC1", "gwt-uid-1234-trk"),
            R"({"accountId":"ACC1","directExchange":false,"legs":[{"positionEffect":"OPENING",)"
            R"("ratioQuantity":1,"symbol":"AAPL"}],"limitPrice":150.25,"orderSide":"BUY",)"
            R"("orderType":"LIMIT","quantity":100,"requestId":"gwt-uid-1234-trk",)"
            R"("timeInForce":"DAY"})");
}

// Only the exact upper-case types LIMIT and STOP_LIMIT carry a limit price, and only when one is
// set. A whole price keeps its fraction, as 150.0, and NaN is written as null.
TEST(OrderRequestBody, LimitPriceOnlyForLimitTypes) {
  const struct {
    const char* type;
    std::optional<double> price;
    const char* expected_piece;  // nullptr: no limitPrice
  } cases[] = {
      {"LIMIT", 150.0, R"("limitPrice":150.0,)"},
      {"STOP_LIMIT", 2.5, R"("limitPrice":2.5,)"},
      {"LIMIT", std::nullopt, nullptr},
      {"MARKET", 150.0, nullptr},
      {"STOP", 150.0, nullptr},
      {"limit", 150.0, nullptr},
      {"LIMIT", std::numeric_limits<double>::quiet_NaN(), R"("limitPrice":null,)"},
  };
  for (const auto& c : cases) {
    const OrderTicket ticket{.symbol = "X",
                             .side = "BUY",
                             .order_type = c.type,
                             .quantity = 1,
                             .limit_price = c.price,
                             .time_in_force = "GTC"};
    const std::string body = order_request_body(ticket, "", "r");
    if (c.expected_piece) {
      EXPECT_NE(body.find(c.expected_piece), std::string::npos) << c.type << " " << body;
    } else {
      EXPECT_EQ(body.find("limitPrice"), std::string::npos) << c.type << " " << body;
    }
  }
}

// The side alone sets the sign. SELL, compared case-sensitively, makes the value negative whatever
// its own sign, and any other side makes it positive. Whole non-zero values drop the fraction
// (100), but zero keeps it and its sign (0.0, -0.0). NaN becomes null. Infinity, or a value past
// the 64-bit integer range, is clamped to that range, so 1e300 for BUY gives 9223372036854775807.
TEST(QuantityJson, SignAndIntegerRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double quantity;
    const char* side;
    const char* json;
  } cases[] = {
      {100, "SELL", "-100"},
      {-100, "SELL", "-100"},
      {-100, "BUY", "100"},
      {100, "sell", "100"},
      {2.5, "BUY", "2.5"},
      {2.5, "SELL", "-2.5"},
      {100.0, "BUY", "100"},
      {0, "BUY", "0.0"},
      {0, "SELL", "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "BUY", "null"},
      {inf, "BUY", "9223372036854775807"},
      {inf, "SELL", "-9223372036854775808"},
      {1e300, "BUY", "9223372036854775807"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quantity_json(c.quantity, c.side), c.json) << c.quantity << " " << c.side;
}

// The instrument id is written as a number only when the whole text is a signed 64-bit integer
// with at most one leading sign. A lone sign, a double sign, trailing letters, a leading space or
// 2^63 leave the key out, while -2^63 is kept. A missing position effect becomes OPENING, but an
// empty one is sent empty.
TEST(OrderRequestBody, LegTakesPositionEffectAndNumericInstrumentId) {
  const struct {
    std::optional<std::string_view> effect;
    std::optional<std::string_view> instrument;
    const char* leg;
  } cases[] = {
      {std::nullopt, "123", R"({"instrumentId":123,"positionEffect":"OPENING",)"},
      {"", "+42", R"({"instrumentId":42,"positionEffect":"",)"},
      {"CLOSING", "-7", R"({"instrumentId":-7,"positionEffect":"CLOSING",)"},
      {std::nullopt, "", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, "+", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, "-", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, "+-1", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, "12a", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, " 12", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, "9223372036854775808", R"({"positionEffect":"OPENING",)"},
      {std::nullopt, "-9223372036854775808",
       R"({"instrumentId":-9223372036854775808,"positionEffect":"OPENING",)"},
  };
  for (const auto& c : cases) {
    const OrderTicket ticket{.symbol = "X",
                             .side = "BUY",
                             .order_type = "MARKET",
                             .quantity = 1,
                             .time_in_force = "DAY",
                             .position_effect = c.effect,
                             .instrument_id = c.instrument};
    const std::string body = order_request_body(ticket, "", "r");
    EXPECT_NE(body.find(std::string(R"("legs":[)") + c.leg), std::string::npos)
        << c.instrument.value_or("<none>") << " " << body;
  }
}

// With no account, accountId is left out of positionKey entirely rather than sent empty.
TEST(ClosePositionBody, AccountLeftOutWhenNoneStored) {
  EXPECT_EQ(close_position_body("A1", "P9", "MSFT", "gwt-uid-1000-u"),
            R"({"positionKey":{"accountId":"A1","positionCode":"P9","symbol":"MSFT"},)"
            R"("requestId":"gwt-uid-1000-u"})");
  EXPECT_EQ(close_position_body(std::nullopt, "", "", "r"),
            R"({"positionKey":{"positionCode":"","symbol":""},"requestId":"r"})");
}

// A zero UUID gives the offset alone, 1000.
TEST(RequestId, NumberIsUuidModuloPlusOffset) {
  Uuid zero{};
  EXPECT_EQ(request_number(zero), 1000);
  Uuid max;
  max.fill(0xFF);
  // (2^128 - 1) mod 9000 = 7455.
  EXPECT_EQ(request_number(max), 8455);
  // 0x2323 in the last two bytes is below 9000, so it passes through the modulo unchanged.
  Uuid small{};
  small[14] = 0x23;  // 0x2323 = 8995
  small[15] = 0x23;
  EXPECT_EQ(request_number(small), 8995 + 1000);
}

// Only the shape is checked: 36 characters, version digit 4 at index 14, dashes at 8, 13, 18 and
// 23, and lower-case hex throughout.
TEST(RequestId, RandomUuidIsVersionFourInLowerCaseForm) {
  const auto uuid = random_uuid();
  ASSERT_TRUE(uuid);
  const std::string text = uuid_text(*uuid);
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text[14], '4');
  for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[i], '-');
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
}

}  // namespace
}  // namespace quendrix::dxtrade
