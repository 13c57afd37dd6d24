/*
 * Checks the readers for wire bodies, including account lists, account metrics, short locate
 * destinations, market data items and symbol suggestions, on parsed values and on raw text. Each
 * test feeds JSON through one reader and compares either the record or the exact error string.
 * Bodies accept both object and positional array forms, and a list field that is missing reads as
 * empty. A null availableAccounts, destinationCodes or suggests fails, while a null currentAccount
 * or allMetrics reads as absent. The text forms add line and column to errors and also refuse
 * duplicate fields, trailing characters and nesting past 128 levels.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/wire_records_json.h"
#include "records_test_support.h"

namespace quendrix {
namespace {

using testing::records::error_of;
using testing::records::parse;

TEST(AccountsBody, CurrentAccountAndList) {
  // The DxTradeAccount id keeps the JSON it was given, so "a" stays a string and 42 stays a
  // number, unlike instrument ids, which are read as strings.
  auto only_list = accounts_body_from_json(
      parse(R"({"availableAccounts": [{"id": "a"}, {"id": 42, "paperMoney": true}]})"));
  ASSERT_TRUE(only_list) << only_list.error().text();
  EXPECT_EQ(only_list->currentAccount, std::nullopt);
  ASSERT_EQ(only_list->availableAccounts.size(), 2u);
  EXPECT_EQ(only_list->availableAccounts[0].id, "a");
  EXPECT_EQ(only_list->availableAccounts[1].id, 42);
  EXPECT_EQ(only_list->availableAccounts[1].paperMoney, true);

  // A missing or null currentAccount and a missing availableAccounts both leave a default body.
  EXPECT_EQ(accounts_body_from_json(parse("{}")).value(), AccountsBody{});
  EXPECT_EQ(accounts_body_from_json(parse(R"({"currentAccount": null})")).value(), AccountsBody{});
  // In array form the first slot is currentAccount, itself in array form with id first, and
  // leaving out the second slot gives an empty account list.
  auto one_element = accounts_body_from_json(parse(R"([["A1"]])"));
  ASSERT_TRUE(one_element) << one_element.error().text();
  EXPECT_EQ(one_element->currentAccount, DxTradeAccount{.id = "A1"});
  EXPECT_TRUE(one_element->availableAccounts.empty());
  // A null first slot reads as no current account.
  auto null_current = accounts_body_from_json(parse("[null]"));
  ASSERT_TRUE(null_current);
  EXPECT_EQ(null_current->currentAccount, std::nullopt);
}

TEST(AccountsBody, Failures) {
  // [] fails because the first slot is required, and id is required in both the object and array
  // forms of an account. Elements of tradeAssetTypes must be strings, and a null inside the
  // account list fails even though a null currentAccount is allowed.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"[]", "invalid length 0, expected struct AccountsBody with 2 elements"},
      {R"({"availableAccounts": null})", "invalid type: null, expected a sequence"},
      {R"({"availableAccounts": [{"accountCode": "X"}]})", "missing field `id`"},
      {R"({"currentAccount": []})",
       "invalid length 0, expected struct DxTradeAccount with 6 elements"},
      {R"({"availableAccounts": [{"id": 1, "tradeAssetTypes": [1]}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"availableAccounts": [null]})", "invalid type: null, expected struct DxTradeAccount"},
      {R"("x")", R"(invalid type: string "x", expected struct AccountsBody)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(accounts_body_from_json(parse(c.body))), c.error) << c.body;
  }
}

TEST(DxTradeAccount, IdMayBeNullOrAnyValue) {
  // A null id reads as a null JSON value and a null tradeAssetTypes as absent, so the first
  // account equals a default one. An object id is kept whole.
  auto body = accounts_body_from_json(parse(R"({"availableAccounts": [
      {"id": null, "tradeAssetTypes": null},
      {"id": {"n": 1}, "tradeAssetTypes": ["CFD", "STOCK"], "currency": "USD"}]})"));
  ASSERT_TRUE(body) << body.error().text();
  EXPECT_EQ(body->availableAccounts[0], DxTradeAccount{});
  EXPECT_EQ(body->availableAccounts[1].id, JsonValue::parse(R"({"n":1})"));
  EXPECT_EQ(body->availableAccounts[1].tradeAssetTypes, (std::vector<std::string>{"CFD", "STOCK"}));
}

TEST(AccountMetricsBody, NullOrMissingMetricsRead) {
  // A null or missing allMetrics both give a default body, while an object is read as
  // AccountMetrics, with the integer 5 becoming 5.0.
  EXPECT_EQ(account_metrics_body_from_json(parse(R"({"allMetrics": null})")).value(),
            AccountMetricsBody{});
  EXPECT_EQ(account_metrics_body_from_json(parse("{}")).value(), AccountMetricsBody{});
  EXPECT_EQ(
      account_metrics_body_from_json(parse(R"({"allMetrics": {"equity": 5}})"))->allMetrics->equity,
      5.0);
}

TEST(ShortLocateDestinations, MissingIsEmptyNullFails) {
  // A missing destinationCodes reads as an empty list, but an explicit null is refused.
  EXPECT_EQ(short_locate_destinations_body_from_json(parse("{}")).value(),
            ShortLocateDestinationsBody{});
  EXPECT_EQ(short_locate_destinations_body_from_json(parse(R"({"destinationCodes": ["A", "B"]})"))
                ->destinationCodes,
            (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(
      error_of(short_locate_destinations_body_from_json(parse(R"({"destinationCodes": null})"))),
      "invalid type: null, expected a sequence");
}

TEST(MarketDataItems, QuoteTradeAndSummaryBodies) {
  // The integer ask 2 reads as 2.0, and the empty object reads as a default QuoteWire.
  auto quotes = quote_wires_from_json(
      parse(R"([{"symbol": "AAPL", "bid": 1.5, "ask": 2, "markPrice": 1.75, "date": 17}, {}])"));
  ASSERT_TRUE(quotes) << quotes.error().text();
  EXPECT_EQ((*quotes)[0],
            (QuoteWire{.symbol = "AAPL", .bid = 1.5, .ask = 2.0, .markPrice = 1.75, .date = 17}));
  EXPECT_EQ((*quotes)[1], QuoteWire{});

  // The quote list must be a sequence, and one bad element fails the whole list.
  EXPECT_EQ(error_of(quote_wires_from_json(parse(R"({"symbol": "AAPL"})"))),
            "invalid type: map, expected a sequence");
  EXPECT_EQ(error_of(quote_wires_from_json(parse(R"([{"bid": 1}, {"bid": "1.5"}])"))),
            R"(invalid type: string "1.5", expected f64)");
  EXPECT_EQ(error_of(quote_wires_from_json(parse("[null]"))),
            "invalid type: null, expected struct QuoteWire");

  EXPECT_EQ(trade_wires_from_json(parse(R"([{"volume": 10}])"))->front().volume, 10);
  // volume is an i64, so 10.5 is refused rather than rounded.
  EXPECT_EQ(error_of(trade_wires_from_json(parse(R"([{"volume": 10.5}])"))),
            "invalid type: floating point `10.5`, expected i64");

  EXPECT_EQ(error_of(summary_wires_from_json(parse(R"([{"dayHigh": 1}, {"openInterest": "3"}])"))),
            R"(invalid type: string "3", expected i64)");
  // The array form puts quantity in the eighth slot, which here is 7.
  EXPECT_EQ(summary_wires_from_json(parse(R"([["S", 1, 2, 3, 4, 5, 6, 7]])"))->front().quantity, 7);
}

TEST(SuggestResponse, ReadStraightFromText) {
  // A missing suggests field reads as an empty list.
  auto empty = suggest_response_from_text("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->suggests.empty());

  auto hits = suggest_response_from_text(
      R"({"suggests": [{"id": null, "name": "A"}, {"id": 17, "type": "STOCK", "x": [1]}]})");
  ASSERT_TRUE(hits) << hits.error().text();
  ASSERT_EQ(hits->suggests.size(), 2u);
  EXPECT_EQ(hits->suggests[0], DxTradeSuggest{.name = "A"});
  EXPECT_EQ(hits->suggests[1].id, JsonValue(17));

  // A fifth entry in the array form is rejected as trailing characters. A repeated unknown "x"
  // passes while the later string-typed "name" still fails on its value. The 203 opening brackets
  // fail at column 129, the first bracket past the 128-level limit.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"suggests": null})", "invalid type: null, expected a sequence at line 1 column 17"},
      {R"({"suggests": [{"name": "A", "name": "B"}]})",
       "duplicate field `name` at line 1 column 35"},
      {R"({"suggests": [["1", "n", "d", "t", "extra"]]})",
       "trailing characters at line 1 column 36"},
      {R"({"suggests": []} [])", "trailing characters at line 1 column 18"},
      {R"({"suggests": [{"x": 1, "x": 2, "name": 5}]})",
       "invalid type: integer `5`, expected a string at line 1 column 40"},
      {"[[[" + std::string(200, '[') + "]]]",
       "nesting deeper than 128 levels at line 1 column 129"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(suggest_response_from_text(c.text)), c.error) << c.text;
  }
}

TEST(WireRecordsFromText, RequiredFieldsFailAsInTheValueForm) {
  // The text form gives the same missing-id message as the value form, with the position of the
  // closing brace at column 20.
  EXPECT_EQ(error_of(record_from_text<DxTradeAccount>(R"({"accountCode": "A"})")),
            "missing field `id` at line 1 column 20");
  EXPECT_EQ(error_of(record_from_text<DxTradeAccount>("[]")),
            "invalid length 0, expected struct DxTradeAccount with 6 elements at line 1 column 2");
  // A null id still counts as present, so it passes the required check.
  auto null_id = record_from_text<DxTradeAccount>(R"({"id": null})");
  ASSERT_TRUE(null_id);
  EXPECT_TRUE(null_id->id.is_null());
}

}  // namespace
}  // namespace quendrix
