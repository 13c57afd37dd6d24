/*
 * Tests reading orders with orders_from_json and writing them with order_to_json. Reading takes an
 * array of orders, each an object or a positional array. One bad field fails the whole list with
 * that field's error text, while amount fields fall back to absent instead of failing. Writing
 * emits a fixed key set in fixed order with null for absent values, and the round-trip test shows
 * which read fields are never written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/json_parse.h"
#include "records/order_json.h"

namespace quendrix {
namespace {

// Parses first, so a syntax error and a field error reach the caller through the same Result.
Result<std::vector<Order>> read_orders(const std::string& text) {
  auto body = parse_json(text);
  if (!body) return std::unexpected(body.error());
  return orders_from_json(std::move(*body));
}

// Wraps one object in an array and records a test failure if reading fails. It then returns an
// empty Order, so the caller's comparisons still run.
Order read_one(const std::string& object_text) {
  auto orders = read_orders("[" + object_text + "]");
  EXPECT_TRUE(orders) << (orders ? "" : orders.error().text());
  if (!orders || orders->size() != 1) return {};
  return orders->front();
}

// Returns "no error" on success, so a failure that did not happen shows up in the comparison.
std::string read_error(const std::string& text) {
  auto orders = read_orders(text);
  return orders ? "no error" : orders.error().text();
}

// orderId arrives as text even when written as a number. Whole numbers fill double fields, and a
// leg's null averagePrice stays absent. instruments is kept as a JSON tree, and unknownKey is
// ignored.
TEST(OrdersFromJson, ReadsEveryFieldOfARealisticOrder) {
  const Order order = read_one(R"({
    "account": "A1", "orderId": 12345, "orderCode": "OC", "version": 3,
    "clientOrderId": "c-1", "actionCode": "NEW", "legCount": 1, "type": "LIMIT",
    "instrument": "AAPL", "status": "WORKING", "finalStatus": false, "side": "BUY",
    "tif": "DAY", "legs": [{"instrument": "AAPL", "positionEffect": "OPENING", "price": 187.5,
    "legRatio": 1, "quantity": 10, "filledQuantity": 0, "remainingQuantity": 10,
    "averagePrice": null}], "issueTime": "t1", "transactionTime": "t2",
    "orderChainId": "777", "quantity": -10, "limitPrice": 187.5, "averagePrice": 0,
    "filledQuantity": 0, "remainingQuantity": 10, "timeInForce": "DAY",
    "instruments": {"AAPL": {"id": 1}}, "createdTime": 1700000000000,
    "modifiedTime": 1700000000500, "lastFillTime": -1, "unknownKey": {"deep": [1, 2]}})");
  Order expected;
  expected.account = "A1";
  expected.orderId = "12345";
  expected.orderCode = "OC";
  expected.version = 3;
  expected.clientOrderId = "c-1";
  expected.actionCode = "NEW";
  expected.legCount = 1;
  expected.type = "LIMIT";
  expected.instrument = "AAPL";
  expected.status = "WORKING";
  expected.finalStatus = false;
  expected.side = "BUY";
  expected.tif = "DAY";
  expected.legs = std::vector<OrderLeg>{{.instrument = "AAPL",
                                         .positionEffect = "OPENING",
                                         .price = 187.5,
                                         .legRatio = 1.0,
                                         .quantity = 10.0,
                                         .filledQuantity = 0.0,
                                         .remainingQuantity = 10.0}};
  expected.issueTime = "t1";
  expected.transactionTime = "t2";
  expected.orderChainId = "777";
  expected.quantity = -10.0;
  expected.limitPrice = 187.5;
  expected.averagePrice = 0.0;
  expected.filledQuantity = 0.0;
  expected.remainingQuantity = 10.0;
  expected.timeInForce = "DAY";
  expected.instruments = JsonValue::parse(R"({"AAPL":{"id":1}})");
  expected.createdTime = 1700000000000;
  expected.modifiedTime = 1700000000500;
  // Time fields are signed 64-bit integers, so -1 is a valid value.
  expected.lastFillTime = -1;
  EXPECT_EQ(order, expected);
}

TEST(OrdersFromJson, ListShapes) {
  auto empty = read_orders("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  auto two = read_orders(R"([{"orderId":"a"},{"orderId":"b"}])");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].orderId, "b");

  // A top-level object is rejected; the body must be an array.
  EXPECT_EQ(read_error(R"({"orderId":"a"})"), "invalid type: map, expected a sequence");
  // The array overload takes the elements the caller already checked.
  auto elements = JsonValue::parse(R"([{"status":"FILLED"}])").get<JsonValue::array_t>();
  auto from_elements = orders_from_json(std::move(elements));
  ASSERT_TRUE(from_elements);
  EXPECT_EQ(from_elements->at(0).status, "FILLED");
}

// A single bad field in any element fails the call, so the valid first order is not returned
// either; the error text names only the mismatch, with no field name or index.
TEST(OrdersFromJson, OneBadFieldLosesTheWholeList) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {R"([{"orderId":"ok"},{"version":2.0}])", "invalid type: floating point `2.0`, expected i64"},
      {R"([{"orderId":"ok"},{"version":"2"}])", R"(invalid type: string "2", expected i64)"},
      {R"([{"orderId":"ok"},5])", "invalid type: integer `5`, expected struct Order"},
      {R"([null])", "invalid type: null, expected struct Order"},
      {R"([{"account":7}])", "invalid type: integer `7`, expected a string"},
      {R"([{"finalStatus":"yes"}])", R"(invalid type: string "yes", expected a boolean)"},
      {R"([{"createdTime":9223372036854775808}])",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"([{"legs":{}}])", "invalid type: map, expected a sequence"},
      {R"([{"legs":["ABC"]}])", R"(invalid type: string "ABC", expected struct OrderLeg)"},
      {R"([{"legs":[{"instrument":1}]}])", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.body), c.error) << c.body;
}

// The four amounts given non-numbers become absent instead of failing, like the lenient_f64 rule,
// while remainingQuantity given a number still reads it.
TEST(OrdersFromJson, LenientAmountsNeverFail) {
  const Order order = read_one(R"({"quantity":"5","limitPrice":true,"averagePrice":[1],
                                   "filledQuantity":{"v":1},"remainingQuantity":3})");
  EXPECT_EQ(order.quantity, std::nullopt);
  EXPECT_EQ(order.limitPrice, std::nullopt);
  EXPECT_EQ(order.averagePrice, std::nullopt);
  EXPECT_EQ(order.filledQuantity, std::nullopt);
  EXPECT_EQ(order.remainingQuantity, 3.0);
}

// Key matching is exact in case and spacing, so near-misses are ignored like unknown keys; a null
// instruments or orderChainId leaves the field absent.
TEST(OrdersFromJson, KeysMatchExactlyAndLastRepeatWins) {
  EXPECT_EQ(read_one(R"({"OrderId":"x","orderid":"y","orderId ":"z"})"), Order{});
  EXPECT_EQ(read_one(R"({"status":"WORKING","status":"FILLED"})").status, "FILLED");
  EXPECT_EQ(read_one(R"({"instruments":null,"orderChainId":null})"), Order{});
}

// Positional elements fill fields in the order the writer emits keys: element 0 is account, 1
// orderId, 3 version, which is why 1.5 there fails as i64. An empty array gives an empty Order.
TEST(OrdersFromJson, ArrayForm) {
  const Order order = read_one(R"(["A1", 42])");
  EXPECT_EQ(order, (Order{.account = "A1", .orderId = "42"}));
  EXPECT_EQ(read_one("[]"), Order{});

  std::string elements = "null";
  for (int i = 1; i < 28; ++i) elements += ",null";
  // Twenty-eight nulls fail on length alone, since every element before that point is an accepted
  // null.
  EXPECT_EQ(read_error("[[" + elements + "]]"),
            "invalid length 28, expected fewer elements in array");
  EXPECT_EQ(read_error("[[null,null,null,1.5]]"),
            "invalid type: floating point `1.5`, expected i64");
}

// Legs read like orders: null gives no list, an empty array an empty list, an object a type error.
// A leg may be positional, with instrument, positionEffect and price first.
TEST(OrderLegs, NullEmptyAndObject) {
  EXPECT_EQ(order_legs_from_json(nullptr).value(), std::nullopt);
  EXPECT_EQ(order_legs_from_json(JsonValue::array()).value(), std::vector<OrderLeg>{});
  auto object = order_legs_from_json(JsonValue::object());
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().text(), "invalid type: map, expected a sequence");

  auto array_leg = order_legs_from_json(JsonValue::parse(R"([["ABC","OPENING",1.5]])"));
  ASSERT_TRUE(array_leg);
  EXPECT_EQ(
      *array_leg,
      (std::vector<OrderLeg>{{.instrument = "ABC", .positionEffect = "OPENING", .price = 1.5}}));
  // Elements are checked in order, so with 1 in the string slot the type error comes before the
  // length is counted.
  auto too_long = order_legs_from_json(JsonValue::parse("[[1,2,3,4,5,6,7,8,9]]"));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), "invalid type: integer `1`, expected a string");
  // With nulls in the text slots the first eight elements read cleanly, matching the eight keys a
  // leg is written with, and the ninth trips the length check.
  auto nine = order_legs_from_json(JsonValue::parse("[[null,null,1,1,1,1,1,1,1]]"));
  ASSERT_FALSE(nine);
  EXPECT_EQ(nine.error().text(), "invalid length 9, expected fewer elements in array");
}

// instruments and the three time fields are read but not written, which leaves these 23 keys in
// fixed order.
TEST(OrderToJson, AbsentOrderWritesAll23KeysAsNull) {
  EXPECT_EQ(order_to_json(Order{}),
            R"({"account":null,"orderId":null,"orderCode":null,"version":null,)"
            R"("clientOrderId":null,"actionCode":null,"legCount":null,"type":null,)"
            R"("instrument":null,"status":null,"finalStatus":null,"side":null,"tif":null,)"
            R"("legs":null,"issueTime":null,"transactionTime":null,"orderChainId":null,)"
            R"("quantity":null,"limitPrice":null,"averagePrice":null,"filledQuantity":null,)"
            R"("remainingQuantity":null,"timeInForce":null})");
}

// A NaN quantity is written as null, and the smallest 64-bit version keeps its exact digits.
// Doubles follow json_number_text's plain range, so 1e-6 and 1e16 switch to exponent form.
// instruments and createdTime are left out although set.
TEST(OrderToJson, ValuesAndEscapes) {
  Order order;
  order.account = "line\nquote\"";
  order.orderId = "12345";
  order.version = -9223372036854775807 - 1;
  order.instrument = "\xC3\xA9";
  order.finalStatus = false;
  order.legs = std::vector<OrderLeg>{};
  order.quantity = std::nan("");
  order.limitPrice = 1.0;
  order.averagePrice = 1e16;
  order.filledQuantity = 0.000001;
  order.remainingQuantity = 0.00001;
  order.instruments = JsonValue::object();
  order.createdTime = 5;
  const std::string text = order_to_json(order);
  EXPECT_EQ(text, R"({"account":"line\nquote\"","orderId":"12345","orderCode":null,)"
                  R"("version":-9223372036854775808,"clientOrderId":null,"actionCode":null,)"
                  R"("legCount":null,"type":null,"instrument":")"
                  "\xC3\xA9"
                  R"(","status":null,"finalStatus":false,"side":null,"tif":null,"legs":[],)"
                  R"("issueTime":null,"transactionTime":null,"orderChainId":null,"quantity":null,)"
                  R"("limitPrice":1.0,"averagePrice":1e+16,"filledQuantity":1e-6,)"
                  R"("remainingQuantity":0.00001,"timeInForce":null})");
}

// Legs carry all eight keys, with null for the fields a leg lacks.
TEST(OrderToJson, LegsAreWrittenWithAllTheirKeys) {
  Order order;
  order.legs = std::vector<OrderLeg>{{.instrument = "X", .legRatio = 2.0}, {}};
  const std::string text = order_to_json(order);
  EXPECT_NE(text.find(R"("legs":[{"instrument":"X","positionEffect":null,"price":null,)"
                      R"("legRatio":2.0,"quantity":null,"filledQuantity":null,)"
                      R"("remainingQuantity":null,"averagePrice":null},{"instrument":null,)"),
            std::string::npos)
      << text;
}

// A JSON object in orderChainId is stored as compact text with sorted keys, so reading the written
// text back gives that same string.
TEST(OrderToJson, ReadsBackAsTheSameOrderWithoutTheUnwrittenFields) {
  Order order = read_one(R"({"orderId":12345,"orderChainId":{"b":1,"a":[2]},"quantity":2.5,
      "legs":[{"price":0.1}],"instruments":{"X":1},"createdTime":1,"modifiedTime":2,
      "lastFillTime":3,"finalStatus":true,"account":"\u0001\u00e9"})");
  EXPECT_EQ(order.orderChainId, R"({"a":[2],"b":1})");
  const std::string text = order_to_json(order);
  EXPECT_NE(text.find(R"("orderId":"12345")"), std::string::npos);
  Order back = read_one(text);
  // These four fields are not written, so they cannot survive the round trip and are cleared
  // before comparing.
  order.instruments.reset();
  order.createdTime.reset();
  order.modifiedTime.reset();
  order.lastFillTime.reset();
  EXPECT_EQ(back, order);
}

TEST(OrderToJson, IllFormedUtf8IsWrittenAsReadableJson) {
  Order order;
  order.account = "bad\xFF";
  const std::string text = order_to_json(order);
  // The invalid byte is written as a replacement character, which is what reading gives back.
  EXPECT_EQ(read_one(text).account, "bad\xEF\xBF\xBD");
}

TEST(OrdersFromJson, TreeTooDeepToWriteFailsTheIdInsteadOfCrashing) {
  // A tree built in code (not by our parser) can be deeper than any parsed one.
  JsonValue deep = JsonValue::array();
  // Turning orderId's tree into text hits the 128-level limit, so the read fails with an error
  // that carries no position.
  for (int i = 0; i < 300; ++i) deep = JsonValue::array({std::move(deep)});
  JsonValue order = JsonValue::object();
  order["orderId"] = std::move(deep);
  auto orders = orders_from_json(JsonValue::array({std::move(order)}));
  ASSERT_FALSE(orders);
  EXPECT_EQ(orders.error().text(), "nesting deeper than 128 levels");
}

TEST(OrdersFromJson, DeepBodyIsRejectedWhenParsed) {
  std::string body = "[{\"instruments\":";
  body += std::string(200, '[') + std::string(200, ']') + "}]";
  auto parsed = parse_json(body);
  ASSERT_FALSE(parsed);
  // The prefix [{"instruments": is 16 characters and sits at depth 2, so the 127th inner bracket
  // reaches depth 129 at column 16 + 127 = 143.
  EXPECT_EQ(parsed.error().display(),
            "JSON error: nesting deeper than 128 levels at line 1 column 143");
}

}  // namespace
}  // namespace quendrix
