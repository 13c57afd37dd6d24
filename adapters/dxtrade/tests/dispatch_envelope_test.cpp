/*
 * Tests dispatch_envelope, which turns a WsEnvelope built by envelope(type, account JSON, body
 * JSON) into a WsMessage, and compares whole results. One suite maps each push type to its
 * message. It shows that an unknown type, or a body that fails to parse, becomes an unhandled
 * message carrying the type and the raw body. A second suite feeds single ORDERS records to show
 * which absent fields dispatch completes. A third captures the trace lines and checks that tracing
 * leaves the result unchanged. The last test passes dispatch output through ws_message_to_events
 * to compare account ids.
 */
#include "dxtrade/push/dispatch_envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxtrade/push/ws_message_events.h"
#include "push_test_support.h"

namespace quendrix::dxtrade {
namespace {

using testing::envelope;
using testing::json;
using testing::unhandled;
using M = WsMessage;

// The parameters come in bid, ask, last, time order, but the designated initializers must follow
// Quote's member order, which puts symbol after time.
Quote quote(std::string symbol, std::optional<double> bid, std::optional<double> ask,
            std::optional<double> last, std::optional<std::int64_t> time) {
  return Quote{.bid = bid, .ask = ask, .last = last, .time = time, .symbol = std::move(symbol)};
}

// paperMoney defaults to absent, which is what the Accounts case expects for the record
// {"id":"B"}, since that record carries no paperMoney.
DxTradeAccount account(JsonValue id, std::optional<bool> paper = std::nullopt) {
  DxTradeAccount a;
  a.id = std::move(id);
  a.paperMoney = paper;
  return a;
}

// PrintTo makes gtest show the case name, not the bytes of the struct, when it prints a failing
// parameter.
struct DispatchCase {
  std::string name;
  WsEnvelope in;
  WsMessage out;
  friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// The whole WsMessage is compared, so an extra or missing field in the payload fails the case, not
// only a wrong alternative.
TEST_P(DispatchTest, GivesTheMessage) {
  EXPECT_EQ(dispatch_envelope(GetParam().in, PushTrace::silent()), GetParam().out);
}

// Only equity is set; the other metrics keep their defaults, and the body {"equity":10.5} must
// leave them there too.
AccountMetrics equity_only(double equity) {
  AccountMetrics m;
  m.equity = equity;
  return m;
}

// The envelope account reaches the message only for ACCOUNT_METRICS and ORDERS ("42", "A"), and a
// null account becomes an empty id, as POSITIONS shows; ACCOUNTS and ACCOUNT_SWITCHED read theirs
// from the body. A record that fails to parse, even one element of a list, makes the whole message
// unhandled with the body as sent. A missing availableAccounts or destinationCodes gives an empty
// list. A QUOTE's last comes from markPrice, and quotes without a symbol are left out. The last
// argument names each instance by its case name.
INSTANTIATE_TEST_SUITE_P(
    Types, DispatchTest,
    ::testing::Values(
        DispatchCase{"UnknownTypesAreUnhandled", envelope("quote", "null", "[1]"),
                     unhandled("quote", "[1]")},
        DispatchCase{"EmptyType", envelope("", "\"A\"", "{\"x\":1}"), unhandled("", "{\"x\":1}")},
        DispatchCase{"Accounts",
                     envelope("ACCOUNTS", "\"ignored\"",
                              R"({"currentAccount":{"id":7,"paperMoney":true},
                                  "availableAccounts":[{"id":7,"paperMoney":true},{"id":"B"}]})"),
                     M::Accounts{{account(7, true), account("B")}, account(7, true)}},
        DispatchCase{"AccountsEmptyBody", envelope("ACCOUNTS", "null", "{}"), M::Accounts{}},
        DispatchCase{"AccountsNullListFails",
                     envelope("ACCOUNTS", "null", R"({"availableAccounts":null})"),
                     unhandled("ACCOUNTS", R"({"availableAccounts":null})")},
        DispatchCase{"AccountsWithoutIdFails",
                     envelope("ACCOUNTS", "null", R"({"availableAccounts":[{"accountCode":"x"}]})"),
                     unhandled("ACCOUNTS", R"({"availableAccounts":[{"accountCode":"x"}]})")},
        DispatchCase{"SwitchedToString",
                     envelope("ACCOUNT_SWITCHED", "\"env\"", R"({"accountId":"D1"})"),
                     M::AccountSwitched{"D1"}},
        DispatchCase{"SwitchedToNumberIsItsJsonText",
                     envelope("ACCOUNT_SWITCHED", "\"env\"", R"({"accountId":123})"),
                     M::AccountSwitched{"123"}},
        DispatchCase{"SwitchedStringBodyIsEmpty", envelope("ACCOUNT_SWITCHED", "null", "\"D1\""),
                     M::AccountSwitched{""}},
        DispatchCase{"SwitchedNullBodyIsEmpty", envelope("ACCOUNT_SWITCHED", "null", "null"),
                     M::AccountSwitched{""}},
        DispatchCase{"MetricsWithEnvelopeAccount",
                     envelope("ACCOUNT_METRICS", "42", R"({"allMetrics":{"equity":10.5}})"),
                     M::AccountMetrics{equity_only(10.5), "42"}},
        DispatchCase{"MetricsWithoutRecordIsUnhandled", envelope("ACCOUNT_METRICS", "null", "{}"),
                     unhandled("ACCOUNT_METRICS", "{}")},
        DispatchCase{"MetricsNullIsUnhandled",
                     envelope("ACCOUNT_METRICS", "null", R"({"allMetrics":null})"),
                     unhandled("ACCOUNT_METRICS", R"({"allMetrics":null})")},
        DispatchCase{"OrdersEmpty", envelope("ORDERS", "\"A\"", "[]"), M::Orders{"A", {}}},
        DispatchCase{"OrdersObjectFails", envelope("ORDERS", "\"A\"", "{}"),
                     unhandled("ORDERS", "{}")},
        DispatchCase{"OrdersNullFails", envelope("ORDERS", "\"A\"", "null"),
                     unhandled("ORDERS", "null")},
        DispatchCase{"PositionsAsRead", envelope("POSITIONS", "null", R"([{"uid":"p1"}])"),
                     M::Positions{"", {Position{.uid = "p1"}}}},
        DispatchCase{"PositionsOneBadRecordFailsAll",
                     envelope("POSITIONS", "null", R"([{"uid":"p1"},{"quantity":"1"}])"),
                     unhandled("POSITIONS", R"([{"uid":"p1"},{"quantity":"1"}])")},
        DispatchCase{
            "QuoteLastIsMarkPrice",
            envelope("QUOTE", "null",
                     R"([{"symbol":"AAPL","bid":1.5,"ask":2,"markPrice":1.75,"date":99},
                                  {"bid":3},{"symbol":"MSFT"}])"),
            M::Quotes{{quote("AAPL", 1.5, 2.0, 1.75, 99),
                       quote("MSFT", std::nullopt, std::nullopt, std::nullopt, std::nullopt)}}},
        DispatchCase{"QuoteStringBidFailsAll",
                     envelope("QUOTE", "null", R"([{"symbol":"A"},{"symbol":"B","bid":"1"}])"),
                     unhandled("QUOTE", R"([{"symbol":"A"},{"symbol":"B","bid":"1"}])")},
        DispatchCase{"QuoteObjectFails", envelope("QUOTE", "null", R"({"symbol":"A"})"),
                     unhandled("QUOTE", R"({"symbol":"A"})")},
        DispatchCase{"QuoteFractionalDateFails",
                     envelope("QUOTE", "null", R"([{"symbol":"A","date":1.5}])"),
                     unhandled("QUOTE", R"([{"symbol":"A","date":1.5}])")},
        DispatchCase{"TradeKeepsLastAndTime",
                     envelope("TRADE", "null",
                              R"([{"symbol":"A","last":5.25,"volume":100,"time":7},{"last":1}])"),
                     M::Trades{{quote("A", std::nullopt, std::nullopt, 5.25, 7)}}},
        DispatchCase{"TradeFractionalVolumeFails",
                     envelope("TRADE", "null", R"([{"symbol":"A","volume":1.5}])"),
                     unhandled("TRADE", R"([{"symbol":"A","volume":1.5}])")},
        DispatchCase{"SummaryNeverGivesQuotes",
                     envelope("SUMMARY", "null", R"([{"symbol":"A","dayHigh":3}])"),
                     M::Summaries{}},
        DispatchCase{"SummaryObjectFails", envelope("SUMMARY", "null", "{}"),
                     unhandled("SUMMARY", "{}")},
        DispatchCase{
            "ShortLocate",
            envelope("SHORT_LOCATE_DESTINATIONS", "null", R"({"destinationCodes":["X","Y"]})"),
            M::ShortLocateDestinations{{"X", "Y"}}},
        DispatchCase{"ShortLocateEmptyBody", envelope("SHORT_LOCATE_DESTINATIONS", "null", "{}"),
                     M::ShortLocateDestinations{}},
        DispatchCase{"ShortLocateNullFails",
                     envelope("SHORT_LOCATE_DESTINATIONS", "null", R"({"destinationCodes":null})"),
                     unhandled("SHORT_LOCATE_DESTINATIONS", R"({"destinationCodes":null})")},
        DispatchCase{"Instruments", envelope("INSTRUMENTS", "null", R"([{"symbol":"A","id":5}])"),
                     M::Instruments{{Instrument{.id = "5", .symbol = "A"}}}}),
    [](const auto& info) { return info.param.name; });

// Orders are completed only where the push left a field out.
struct CompletionCase {
  std::string name;
  // JSON text of the envelope account. It fills account only when the order pushed none ("42"); a
  // pushed "X" stays, and null or an empty JSON string fill nothing.
  std::string account_json;
  // A single order object, which the test wraps in brackets to form the ORDERS body.
  std::string order_json;
  Order expected;
  friend void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }
};

class OrderCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(OrderCompletionTest, FillsOnlyAbsentFields) {
  const auto& c = GetParam();
  const WsMessage out = dispatch_envelope(
      envelope("ORDERS", c.account_json, "[" + c.order_json + "]"), PushTrace::silent());
  const auto* orders = std::get_if<M::Orders>(&out.payload);
  // These ASSERTs stop the test before orders[0] is read when dispatch gave another alternative or
  // a list of a different size.
  ASSERT_NE(orders, nullptr);
  ASSERT_EQ(orders->orders.size(), 1u);
  EXPECT_EQ(orders->orders[0], c.expected);
}

// Builds an Order by letting the lambda set fields on a default one, so each expected value lists
// just what the push and the completion set. The auto parameter makes this a function template.
Order order(auto&& fill) {
  Order o;
  fill(o);
  return o;
}

// Each case shows one derivation: side from the sign of quantity, tif from timeInForce, instrument
// from the instruments object, and the ISO times from epoch milliseconds.
INSTANTIATE_TEST_SUITE_P(
    Orders, OrderCompletionTest,
    ::testing::Values(
        CompletionCase{"NegativeQuantitySells", "42", R"({"quantity":-3})", order([](Order& o) {
                         o.account = "42";
                         o.quantity = -3.0;
                         // A negative quantity gives SELL. The account came from the envelope
                         // because the push had none.
                         o.side = "SELL";
                       })},
        CompletionCase{"ZeroAndNegativeZeroBuy", "null", R"({"quantity":-0.0})",
                       order([](Order& o) {
                         o.quantity = -0.0;
                         // The side is BUY for -0.0: negative zero is not less than zero, so it
                         // reads as a buy, just as 0 does.
                         o.side = "BUY";
                       })},
        CompletionCase{"NoQuantityNoSide", "\"\"", R"({"orderId":1})",
                       order([](Order& o) { o.orderId = "1"; })},
        CompletionCase{"PushedFieldsKept", "\"A\"",
                       R"({"account":"X","side":"SELL","quantity":2,"tif":"DAY","timeInForce":"GTC",
                           "instrument":"I","instruments":{"B":1},"issueTime":"t1",
                           "transactionTime":"t2","createdTime":0,"lastFillTime":0})",
                       order([](Order& o) {
                         // Every field here was pushed, so nothing is derived. tif stays DAY
                         // beside timeInForce GTC, and issueTime and transactionTime are not
                         // rebuilt from the zero epochs.
                         o.account = "X";
                         o.side = "SELL";
                         o.quantity = 2.0;
                         o.tif = "DAY";
                         o.timeInForce = "GTC";
                         o.instrument = "I";
                         o.instruments = json(R"({"B":1})");
                         o.issueTime = "t1";
                         o.transactionTime = "t2";
                         o.createdTime = 0;
                         o.lastFillTime = 0;
                       })},
        CompletionCase{"InstrumentFirstKeyInByteOrder", "null",
                       R"({"instruments":{"b":1,"B":2,"a":3},"timeInForce":"GTC"})",
                       order([](Order& o) {
                         o.instruments = json(R"({"b":1,"B":2,"a":3})");
                         // Keys compare by bytes, and 'B' (0x42) sorts before 'a' (0x61) and 'b'
                         // (0x62), so B is the first key even though it is written second.
                         o.instrument = "B";
                         o.timeInForce = "GTC";
                         // tif was absent, so it takes the value of timeInForce.
                         o.tif = "GTC";
                       })},
        CompletionCase{"EmptyOrArrayInstrumentsLeaveItAbsent", "null", R"({"instruments":["A"]})",
                       order([](Order& o) { o.instruments = json(R"(["A"])"); })},
        CompletionCase{"TimesFromEpochFields", "null",
                       R"({"createdTime":0,"modifiedTime":86400000,"lastFillTime":1000})",
                       order([](Order& o) {
                         o.createdTime = 0;
                         o.modifiedTime = 86400000;
                         o.lastFillTime = 1000;
                         // A createdTime of 0 ms gives the epoch itself as issueTime.
                         o.issueTime = "1970-01-01T00:00:00Z";
                         // transactionTime comes from lastFillTime (1000 ms, one second) rather
                         // than from modifiedTime, which is one day later.
                         o.transactionTime = "1970-01-01T00:00:01Z";
                       })},
        CompletionCase{"TransactionTimeFromModified", "null", R"({"modifiedTime":86400000})",
                       order([](Order& o) {
                         o.modifiedTime = 86400000;
                         // Without lastFillTime, modifiedTime of 86400000 ms, one day of 86400
                         // seconds, gives the second of January.
                         o.transactionTime = "1970-01-02T00:00:00Z";
                       })},
        CompletionCase{"UnrepresentableTimeIsEmpty", "null",
                       R"({"createdTime":9223372036854775807})", order([](Order& o) {
                         o.createdTime = 9223372036854775807;
                         // A createdTime of INT64_MAX ms cannot be written as a date here, so
                         // issueTime is present but empty rather than absent.
                         o.issueTime = "";
                       })}),
    [](const auto& info) { return info.param.name; });

struct TraceCase {
  std::string name;
  WsEnvelope in;
  // The exact lines the trace must receive, in order. An empty list means dispatch writes none.
  std::vector<std::string> lines;
  friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }
};

class DispatchTraceTest : public ::testing::TestWithParam<TraceCase> {};

// A second dispatch without tracing must give the same message, so capturing lines cannot alter
// parsing.
TEST_P(DispatchTraceTest, WritesTheLines) {
  std::vector<std::string> lines;
  const WsMessage traced = dispatch_envelope(GetParam().in, PushTrace::capture(lines));
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(traced, dispatch_envelope(GetParam().in, PushTrace::silent()));
}

// Raw bodies are logged for ORDERS and POSITIONS before the parse, re-serialized compactly, so {
// "a" : [1, 2] } appears as {"a":[1,2]}. Parse errors carry their position in the body: column 24
// of {"availableAccounts":[{}]} is the closing brace of the record that lacks id. A metrics body
// without allMetrics and an unknown type write nothing.
INSTANTIATE_TEST_SUITE_P(
    Traces, DispatchTraceTest,
    ::testing::Values(
        TraceCase{
            "OrdersRawBodyThenFailure",
            envelope("ORDERS", "null", R"({ "a" : [1, 2] })"),
            {R"([ws] ORDERS raw body: {"a":[1,2]})",
             "[ws] Failed to parse ORDERS body: invalid type: map, expected a sequence at line 1 "
             "column 1"}},
        TraceCase{"PositionsRawBody",
                  envelope("POSITIONS", "null", "[]"),
                  {"[ws] POSITIONS raw body: []"}},
        TraceCase{"Switched",
                  envelope("ACCOUNT_SWITCHED", "null", R"({"accountId":"Z"})"),
                  {"[ws] ACCOUNT_SWITCHED to Z"}},
        TraceCase{"MetricsWithoutRecordSilent", envelope("ACCOUNT_METRICS", "null", "{}"), {}},
        TraceCase{"UnknownTypeSilent", envelope("NEWS", "null", "{}"), {}},
        TraceCase{"AccountsFailure",
                  envelope("ACCOUNTS", "null", R"({"availableAccounts":[{}]})"),
                  {"[ws] Failed to parse ACCOUNTS body: missing field `id` at line 1 column 24"}}),
    [](const auto& info) { return info.param.name; });

// The id a switch names is the id the account list gave the same account,
// whatever JSON form the platform writes it in.
TEST(DispatchEnvelope, SwitchAndAccountListReadAnIdAlike) {
  // Seven JSON forms of an id: integer, fraction, negative, exponent, an integer beyond int64, a
  // string and a boolean. Each must come out non-empty and equal through both paths.
  for (const std::string id :
       {"4411003", "4411003.5", "-7", "1e21", "12345678901234567890", "\"4411003\"", "true"}) {
    const std::string list = R"({"currentAccount":{"id":)" + id + R"(},"availableAccounts":[]})";
    const std::string switched = R"({"accountId":)" + id + "}";
    // Both bodies go through dispatch and then ws_message_to_events, and each must give exactly
    // one StateEvent.
    const auto listed = ws_message_to_events(
        dispatch_envelope(envelope("ACCOUNTS", "null", list), PushTrace::silent()),
        PushTrace::silent());
    const auto to = ws_message_to_events(
        dispatch_envelope(envelope("ACCOUNT_SWITCHED", "null", switched), PushTrace::silent()),
        PushTrace::silent());
    // These ASSERTs guard the [0] reads below, and streaming id names the failing form.
    ASSERT_EQ(listed.size(), 1u) << id;
    ASSERT_EQ(to.size(), 1u) << id;
    const auto& current = std::get<StateEvent::Accounts>(listed[0].payload).current;
    ASSERT_TRUE(current) << id;
    // The non-empty check rules out both paths agreeing only by dropping the id.
    EXPECT_FALSE(current->id.empty()) << id;
    EXPECT_EQ(std::get<StateEvent::AccountSwitched>(to[0].payload).account_id, current->id) << id;
  }
}

}  // namespace
}  // namespace quendrix::dxtrade
