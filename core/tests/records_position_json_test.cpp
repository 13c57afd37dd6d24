/*
 * Checks how the JSON readers turn parsed values or raw text into position, position key,
 * instrument and account metrics records, and the exact error text each rejection yields. Each
 * test parses its input with the shared parse helper and calls one reader. It then compares the
 * result with a record built field by field, or compares the error_of string. Records may come as
 * objects or as positional arrays, unknown keys are skipped, and a numeric instrument id reads as
 * a string. One bad element fails a whole list, and the text reader also reports line and column
 * and rejects duplicate known fields and trailing characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/account_json.h"
#include "records/instrument_json.h"
#include "records/position_json.h"
#include "records_test_support.h"

namespace quendrix {
namespace {

using testing::records::error_of;
using testing::records::parse;

TEST(PositionsFromJson, ObjectAndArrayForms) {
  // The first element shows that the nested "extra" value and the differently cased "Quantity" key
  // are both ignored, so keys match case-sensitively. In the array form the slots fill fields in
  // order, and a null slot leaves its field absent. In the third element the duplicate uid keeps
  // the later "p2", the numeric instrumentId 1234 becomes the string "1234", takeProfit is kept as
  // raw JSON, and the null stopLoss stays absent.
  auto positions = positions_from_json(parse(R"([
      {"quantity": 5, "symbol": "AAPL", "extra": {"a": [1, {"b": 2}]}, "Quantity": "x"},
      ["u1", "A1", null, -2],
      {"uid": "p1", "uid": "p2", "positionKey": {"instrumentId": 1234, "positionCode": "PC"},
       "takeProfit": {"price": 1}, "stopLoss": null}])"));
  ASSERT_TRUE(positions) << positions.error().text();
  ASSERT_EQ(positions->size(), 3u);
  // Only quantity and symbol are set, so every other field must compare equal to absent.
  EXPECT_EQ((*positions)[0], (Position{.quantity = 5.0, .symbol = "AAPL"}));
  EXPECT_EQ((*positions)[1], (Position{.uid = "u1", .accountId = "A1", .quantity = -2.0}));
  EXPECT_EQ((*positions)[2],
            (Position{.uid = "p2",
                      .positionKey = PositionKey{.instrumentId = "1234", .positionCode = "PC"},
                      .takeProfit = JsonValue::parse(R"({"price":1})")}));
}

TEST(PositionsFromJson, FailuresDiscardTheWholeList) {
  // The first row fails on its second element after a valid first one, so no partial list is
  // returned. The 15-element arrays fail on the first slot's type when it is 1, and on length when
  // every slot is null. A top-level object is refused because a list needs a sequence, and 1.5 is
  // never truncated to an i64.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {R"([{"quantity": 1}, {"quantity": "5"}])", R"(invalid type: string "5", expected f64)"},
      {"[{}, null]", "invalid type: null, expected struct Position"},
      {R"([[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]])",
       "invalid type: integer `1`, expected a string"},
      {R"([[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]])",
       "invalid length 15, expected fewer elements in array"},
      {R"([{"positionKey": "k"}])", R"(invalid type: string "k", expected struct PositionKey)"},
      {R"({"uid": "u"})", "invalid type: map, expected a sequence"},
      {R"([{"time": 1.5}])", "invalid type: floating point `1.5`, expected i64"},
  };
  // The body is streamed into the failure message so a failing row can be told apart from the
  // others.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(positions_from_json(parse(c.body))), c.error) << c.body;
  }
}

TEST(PositionKeyFromJson, IdsAsNumbersOrStringsCompareEqual) {
  // A null input is not an error and reads as no key at all.
  EXPECT_EQ(position_key_from_json(nullptr).value(), std::nullopt);
  // The id is stored as a string either way, so 1234 and "1234" give equal keys.
  EXPECT_EQ(position_key_from_json(parse(R"({"instrumentId": 1234})")).value(),
            position_key_from_json(parse(R"({"instrumentId": "1234"})")).value());
}

TEST(InstrumentsFromJson, IntegerRangesAndTextMap) {
  // Both ends of the i32 range, 2147483647 and -2147483648, must be accepted, and the numeric id 7
  // reads as "7".
  auto good = instruments_from_json(parse(R"([{"id": 7, "currencyPrecision": 2147483647,
      "precision": -2147483648, "pipsSize": 0.01, "open": true,
      "additionalFields": {"a": "1", "b": "2"}}])"));
  ASSERT_TRUE(good) << good.error().text();
  const Instrument& instrument = good->front();
  EXPECT_EQ(instrument.id, "7");
  EXPECT_EQ(instrument.currencyPrecision, 2147483647);
  EXPECT_EQ(instrument.precision, -2147483648);
  EXPECT_EQ(instrument.additionalFields,
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));

  // 2147483648 is one past the i32 maximum and gives an "invalid value" error rather than a type
  // error. 2.0 is refused even though it is whole. Map values must be strings, and open takes only
  // a boolean, so 1 fails.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {R"([{"currencyPrecision": 2147483648}])",
       "invalid value: integer `2147483648`, expected i32"},
      {R"([{"currencyPrecision": 2.0}])", "invalid type: floating point `2.0`, expected i32"},
      {R"([{"additionalFields": {"a": 1}}])", "invalid type: integer `1`, expected a string"},
      {R"([{"additionalFields": ["a"]}])", "invalid type: sequence, expected a map"},
      {R"([{"open": 1}])", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(instruments_from_json(parse(c.body))), c.error) << c.body;
  }
  // A null additionalFields reads as absent, which leaves the whole instrument equal to a default
  // one.
  EXPECT_EQ(instruments_from_json(parse(R"([{"additionalFields": null}])"))->front(), Instrument{});
}

TEST(InstrumentFromText, RepeatedKeysAndTrailingText) {
  // Surrounding whitespace is accepted, and the repeated unknown key "x" is tolerated, unlike a
  // repeated known field below.
  auto ok = instrument_from_text(
      R"( {"symbol": "AAPL", "x": 1, "x": 2, "additionalFields": {"k": "v"}, "id": 5} )");
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->symbol, "AAPL");
  EXPECT_EQ(ok->id, "5");

  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"symbol": "A", "symbol": "B"})", "duplicate field `symbol` at line 1 column 25"},
      {R"({"symbol": "A"} x)", "trailing characters at line 1 column 17"},
      {"{\"lotSize\":\n\"1\"}", R"(invalid type: string "1", expected f64 at line 2 column 3)"},
      {R"("AAPL")",
       R"(invalid type: string "AAPL", expected struct Instrument at line 1 column 6)"},
      {R"({"symbol": "A")", "unexpected end of input at line 1 column 14"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(instrument_from_text(c.text)), c.error) << c.text;
  }
}

TEST(AccountMetricsFromJson, FormsAndStrictness) {
  // Null reads as no metrics, and the array form fills availableFunds and then openPl in that
  // order.
  EXPECT_EQ(account_metrics_from_json(nullptr).value(), std::nullopt);
  EXPECT_EQ(account_metrics_from_json(parse("[1.5, -2]")).value(),
            (AccountMetrics{.availableFunds = 1.5, .openPl = -2.0}));
  EXPECT_EQ(account_metrics_from_json(parse(R"({"equity": 1000})")).value(),
            AccountMetrics{.equity = 1000.0});
  // A 13-element array is longer than the positional form allows.
  EXPECT_EQ(error_of(account_metrics_from_json(parse("[1,2,3,4,5,6,7,8,9,10,11,12,13]"))),
            "invalid length 13, expected fewer elements in array");
  EXPECT_EQ(error_of(account_metrics_from_json(parse(R"({"openPl": 1, "equity": "1000"})"))),
            R"(invalid type: string "1000", expected f64)");
  // Only an object, an array or null is taken, so a boolean fails.
  EXPECT_EQ(error_of(account_metrics_from_json(parse("true"))),
            "invalid type: boolean `true`, expected struct AccountMetrics");
}

}  // namespace
}  // namespace quendrix
