/*
 * Checks that decode_message turns TWS message payloads into the right alternative of Incoming at
 * each server version. The writers in write:: build framed messages, and payload_of strips the
 * length prefix before decoding. decoded_as then checks which alternative came back. Open orders
 * get the most cases: every optional field group, every truncation, and a hand-written field list.
 * The other tests cover version-dependent fields of order status, P&L, errors, symbol samples and
 * contract details, round trips of the smaller messages, and input the decoder must refuse or pass
 * through as unknown.
 */
#include "tws/incoming.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <string>
#include <variant>

#include "tws_message_writer.h"
#include "tws_order_builders.h"

namespace quendrix::tws {
namespace {

using namespace std::string_literals;
namespace write = testing::fake_tws::write;

// Drops the four-byte length prefix that framing adds, leaving only the NUL-separated fields that
// decode_message reads. Callers must pass a framed string, or the first four bytes of real fields
// are lost.
std::string payload_of(const std::string& framed) { return framed.substr(4); }

template <class T>
T decoded_as(const std::string& framed, int sv) {
  const Incoming message = decode_message(payload_of(framed), sv);
  if (const auto* bad = std::get_if<Undecodable>(&message)) {
    ADD_FAILURE() << "undecodable: " << bad->reason;
    return T{};
  }
  EXPECT_TRUE(std::holds_alternative<T>(message)) << "variant index " << message.index();
  return std::holds_alternative<T>(message) ? std::get<T>(message) : T{};
}

// Fields the builder is not given keep its defaults. The tests below rely on aux price and
// commission being unset, so both decode as nullopt.
OpenOrder sample_order() {
  return testing::fake_tws::open_order_of(
      {.id = 17,
       .contract = testing::fake_tws::contract_of({.con_id = 265598,
                                                   .symbol = "AAPL",
                                                   .sec_type = "STK",
                                                   .exchange = "SMART",
                                                   .currency = "USD"}),
       .action = "SELL",
       .quantity = 12.5,
       .type = "LMT",
       .limit = 187.33,
       .tif = "GTC",
       .account = "DU7654321",
       .perm_id = 1376482917,
       .status = "PreSubmitted",
       .commission_currency = "USD"});
}

// Each case switches on optional field groups that change how many fields lie between the core
// order fields and the order state. If the decoder miscounts any group, the later fields shift,
// and the status and commission currency checks fail.
TEST(OpenOrderDecode, EveryVariableGroupLeavesTheFieldsTheAdapterReads) {
  using Groups = testing::fake_tws::OpenOrderGroups;
  struct Case {
    const char* name;
    int sv;
    std::function<void(Groups&)> set;
  };
  // Switches on every group at once, so the "everything" cases at 176, 168 and 163 check that the
  // group counts add up together and not only one at a time.
  const auto all_groups = [](Groups& g) {
    g.algo_strategy = "Adaptive";
    g.algo_params = {{"adaptivePriority", "Urgent"}};
    g.delta_neutral_order = g.delta_neutral_contract = g.scale = true;
    g.hedge_type = "D";
    g.combo_legs = g.order_combo_leg_prices = 1;
    g.smart_combo_routing_params = 2;
    g.condition_types = {5, 1};
  };
  const Case cases[] = {
      {"plain 176", 176, [](Groups&) {}},
      {"algo params", 176,
       [](Groups& g) {
         g.algo_strategy = "Adaptive";
         g.algo_params = {{"adaptivePriority", "Normal"}, {"x", "y"}};
       }},
      {"algo without params", 176, [](Groups& g) { g.algo_strategy = "Vwap"; }},
      {"delta-neutral order", 176, [](Groups& g) { g.delta_neutral_order = true; }},
      {"delta-neutral contract", 176, [](Groups& g) { g.delta_neutral_contract = true; }},
      {"scale", 176, [](Groups& g) { g.scale = true; }},
      {"hedge", 176, [](Groups& g) { g.hedge_type = "B"; }},
      {"combo legs", 176,
       [](Groups& g) {
         g.combo_legs = g.order_combo_leg_prices = 2;
         g.smart_combo_routing_params = 1;
       }},
      {"conditions", 176, [](Groups& g) { g.condition_types = {1, 3, 4, 5, 6, 7}; }},
      {"everything 176", 176, all_groups},
      {"everything 168", 168, all_groups},
      {"everything 163", 163, all_groups},
      {"plain 145", 145, [](Groups&) {}},
      {"scale 144 (message version)", 144, [](Groups& g) { g.scale = true; }},
      {"hedge 100", 100, [](Groups& g) { g.hedge_type = "P"; }},
  };
  // A fresh Groups for each case keeps one case's settings out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groups groups;
    c.set(groups);
    // The same server version goes to the writer and to the decoder, so each case checks one
    // layout end to end.
    const auto order = decoded_as<OpenOrder>(write::open_order(c.sv, sample_order(), groups), c.sv);
    EXPECT_EQ(order.order_id, 17);
    EXPECT_EQ(order.contract.symbol, "AAPL");
    EXPECT_EQ(order.contract.con_id, 265598);
    EXPECT_EQ(order.order.action, "SELL");
    EXPECT_EQ(order.order.total_quantity, 12.5);
    EXPECT_EQ(order.order.order_type, "LMT");
    EXPECT_EQ(order.order.lmt_price, 187.33);
    EXPECT_EQ(order.order.aux_price, std::nullopt);  // sent as DBL_MAX
    EXPECT_EQ(order.order.tif, "GTC");
    EXPECT_EQ(order.order.account, "DU7654321");
    EXPECT_EQ(order.order.perm_id, 1376482917);
    EXPECT_EQ(order.state.status, "PreSubmitted");
    // sample_order sets no commission, so the writer's unset value must come back as nullopt while
    // the commission currency beside it still reads as "USD".
    EXPECT_EQ(order.state.commission, std::nullopt);
    EXPECT_EQ(order.state.commission_currency, "USD");
  }
}

TEST(OpenOrderDecode, UnsetLimitAndNegativeId) {
  auto o = sample_order();
  // A negative order id must survive decoding unchanged, so the id field cannot be read as
  // unsigned.
  o.order_id = -1;
  o.order.order_type = "MKT";
  // With no limit price, the writer emits its unset spelling, and the decoder has to map that back
  // to nullopt.
  o.order.lmt_price.reset();
  const auto order = decoded_as<OpenOrder>(write::open_order(176, o), 176);
  EXPECT_EQ(order.order_id, -1);
  EXPECT_EQ(order.order.lmt_price, std::nullopt);
}

TEST(OpenOrderDecode, EveryTruncationIsUndecodableAndKeepsTheOrderId) {
  testing::fake_tws::OpenOrderGroups groups;
  // One condition makes the walk pass through a non-empty condition group before it reaches the
  // order state.
  groups.condition_types = {1};
  const auto payload = payload_of(write::open_order(176, sample_order(), groups));
  // The walk stops at the order state, so only cuts before its end fail.
  const auto state_end = payload.find("USD\0\0"s, payload.find("PreSubmitted")) + 5;
  // Every prefix shorter than state_end, including the empty one, must come back as Undecodable
  // and never as a partly filled OpenOrder.
  for (std::size_t cut = 0; cut < state_end; ++cut) {
    const Incoming message = decode_message(std::string_view(payload).substr(0, cut), 176);
    const auto* bad = std::get_if<Undecodable>(&message);
    ASSERT_NE(bad, nullptr) << "cut at " << cut;
    // Once the cut lies past the NUL found from index 2, which ends the field carrying 17, the
    // failure must still report order id 17.
    if (cut > payload.find('\0', 2) + 1) {
      EXPECT_EQ(bad->id, 17) << "cut at " << cut;
    }
  }
}

// An openOrder in the shape IB Gateway sends for a resting order (its own
// defaults in every field the order does not set, FA text in the shares
// allocation field, "None" as delta-neutral order type), with our values.
TEST(OpenOrderDecode, AnOrderOfTheShapeIbGatewaySends) {
  // '|' stands in for the NUL separator to keep the literal readable. The long values are DBL_MAX
  // spellings in fields the order leaves unset.
  std::string fields =
      "5|21|8314|IBM|STK||0|?||SMART|USD|IBM|NMS|SELL|25|LMT|132.5|0.0|GTC||DU7777777||0||2001|"
      "990011|0|0|0||990011.0/DU7777777/100||||||||||0||-1|0||||||2147483647|0|0|0||3|0|0||0|0||0|"
      "None||0||||?|0|0||0|0||||||0|0|0|2147483647|2147483647|||0||IB|0|0||0|0|Submitted|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|1.0|||USD||0|0|0|None|"
      "1.7976931348623157E308|133.0|1.7976931348623157E308|1.7976931348623157E308|"
      "1.7976931348623157E308|1.7976931348623157E308|0||||0|1|0|0|0|||0||";
  // Turns each '|' into NUL. The trailing "||" therefore ends in empty fields terminated by NUL.
  for (auto& c : fields) c = c == '|' ? '\0' : c;
  // The same bytes go through four server versions, and every version must yield the same values.
  for (const int sv : {145, 163, 168, 176}) {
    SCOPED_TRACE(sv);
    const Incoming message = decode_message(fields, sv);
    ASSERT_TRUE(std::holds_alternative<OpenOrder>(message));
    const auto& order = std::get<OpenOrder>(message);
    EXPECT_EQ(order.order_id, 21);
    EXPECT_EQ(order.contract.symbol, "IBM");
    EXPECT_EQ(order.order.action, "SELL");
    EXPECT_EQ(order.order.total_quantity, 25);
    EXPECT_EQ(order.order.lmt_price, 132.5);
    // Here the field holds a literal "0.0". Unlike the unset value in sample_order, this reads as
    // a real zero, not nullopt.
    EXPECT_EQ(order.order.aux_price, 0.0);
    EXPECT_EQ(order.order.account, "DU7777777");
    EXPECT_EQ(order.order.client_id, 2001);
    EXPECT_EQ(order.state.status, "Submitted");
    // The commission is 1.0 while most neighbouring state fields are DBL_MAX. This checks that the
    // decoder lands on the right field.
    EXPECT_EQ(order.state.commission, 1.0);
    EXPECT_EQ(order.state.commission_currency, "USD");
  }
}

TEST(OrderStatusDecode, VersionsAndDecimalQuantities) {
  OrderStatus s;
  s.order_id = 17;
  s.status = "Submitted";
  s.filled = 2.5;
  s.remaining = 10;
  s.avg_fill_price = 187.1;
  s.perm_id = 99;
  s.client_id = 2001;
  s.mkt_cap_price = 1.5;
  // At 176 every field, including mkt_cap_price, survives the round trip.
  EXPECT_EQ(decoded_as<OrderStatus>(write::order_status(176, s), 176), s);
  auto before_cap = s;
  // At 130 the writer does not send mkt_cap_price, so the decoded status carries 0 there and
  // matches everything else.
  before_cap.mkt_cap_price = 0;
  EXPECT_EQ(decoded_as<OrderStatus>(write::order_status(130, s), 130), before_cap);
  // A decimal-unset remaining quantity reads as 0.
  const auto frame =
      "\0\0\0\0"s +
      write::fields({"3", "17", "Filled", "10", "170141183460469231731687303715884105727",
                     "1.7976931348623157E308", "0", "0", "0", "0", "", "0"});
  // The four zero bytes only fill the slot that payload_of drops, so their value never matters.
  const auto filled = decoded_as<OrderStatus>(frame, 176);
  EXPECT_EQ(filled.remaining, 0.0);
  // The average fill price is read as a plain number, so its DBL_MAX spelling comes through as
  // DBL_MAX, not as unset.
  EXPECT_EQ(filled.avg_fill_price, std::numeric_limits<double>::max());
}

TEST(PnlDecode, FieldsArriveWithTheirServerVersions) {
  struct Case {
    int sv;
    std::optional<double> unrealized;
    std::optional<double> realized;
  };
  // Per the table, unrealized P&L first appears at 129 and realized P&L at 135. Below those
  // versions the fields are absent.
  const Case cases[] = {
      {127, {}, {}}, {128, {}, {}}, {129, -3.5, {}}, {134, -3.5, {}}, {135, -3.5, 8.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sv);
    // The writer is always handed all four values. The server version alone decides which of them
    // are written and read back.
    const auto u = decoded_as<PnlUpdate>(write::pnl(c.sv, {5, 12.25, -3.5, 8.0}), c.sv);
    EXPECT_EQ(u.request_id, 5);
    EXPECT_EQ(u.daily_pnl, 12.25);
    EXPECT_EQ(u.unrealized_pnl, c.unrealized);
    EXPECT_EQ(u.realized_pnl, c.realized);
  }
  // At 176 both fields are on the wire, so absent values travel in their unset spelling and must
  // decode as nullopt, not 0.
  const auto unset =
      decoded_as<PnlUpdate>(write::pnl(176, {5, 1.0, std::nullopt, std::nullopt}), 176);
  EXPECT_EQ(unset.unrealized_pnl, std::nullopt);
  EXPECT_EQ(unset.realized_pnl, std::nullopt);
}

TEST(ErrorDecode, AdvancedRejectTextFrom166) {
  const ErrorNotice notice{42, 201, "Order rejected", "{\"reason\":\"x\"}"};
  EXPECT_EQ(decoded_as<ErrorNotice>(write::error(176, notice), 176), notice);
  // At 165 the writer omits the reject JSON, so the decoded notice matches the original with that
  // text cleared.
  auto older = notice;
  older.advanced_order_reject_json.clear();
  EXPECT_EQ(decoded_as<ErrorNotice>(write::error(165, notice), 165), older);
}

TEST(SymbolSamplesDecode, DescriptionsFrom176) {
  ContractDescription stock;
  stock.contract.con_id = 265598;
  stock.contract.symbol = "AAPL";
  stock.contract.sec_type = "STK";
  stock.contract.primary_exchange = "NASDAQ";
  stock.contract.currency = "USD";
  stock.contract.description = "APPLE INC";
  stock.contract.issuer_id = "e1";
  stock.derivative_sec_types = {"OPT", "WAR"};
  auto future = stock;
  // A negative con_id, an unknown sec type and an empty derivative list must all round trip
  // unchanged.
  future.contract.con_id = -5;
  future.contract.sec_type = "XYZ";
  future.derivative_sec_types.clear();
  const auto at_176 =
      decoded_as<SymbolSamples>(write::symbol_samples(176, 9, {stock, future}), 176);
  EXPECT_EQ(at_176.request_id, 9);
  EXPECT_EQ(at_176.descriptions, (std::vector{stock, future}));
  // At 175 the description is not on the wire, so it decodes empty, while the derivative types
  // still arrive.
  const auto at_175 = decoded_as<SymbolSamples>(write::symbol_samples(175, 9, {stock}), 175);
  ASSERT_EQ(at_175.descriptions.size(), 1u);
  EXPECT_EQ(at_175.descriptions[0].contract.description, "");
  EXPECT_EQ(at_175.descriptions[0].derivative_sec_types, stock.derivative_sec_types);
}

TEST(ContractDetailsDecode, AcrossTheLayoutChangesAndHoursPieces) {
  ContractDetails d;
  d.contract.con_id = 265598;
  d.contract.symbol = "AAPL";
  d.contract.sec_type = "STK";
  d.contract.exchange = "SMART";
  d.contract.primary_exchange = "NASDAQ";
  d.contract.currency = "USD";
  d.contract.multiplier = "100";
  d.min_tick = 0.01;
  d.long_name = "APPLE INC";
  // The middle empty piece and the "CLOSED" piece test that splitting the hours keeps empty and
  // unusual pieces in place.
  d.trading_hours = {"20261215:0930-20261215:1600", "", "20261216:CLOSED"};
  d.liquid_hours = {"x"};
  d.stock_type = "COMMON";
  for (const int sv : {176, 164, 163, 152, 121, 100}) {
    SCOPED_TRACE(sv);
    auto expected = d;
    // stock_type only travels from 152 up, so older versions expect it empty.
    if (sv < 152) expected.stock_type.clear();
    const auto reply = decoded_as<ContractDetailsReply>(write::contract_details(sv, 31, d), sv);
    EXPECT_EQ(reply.request_id, 31);
    EXPECT_EQ(reply.details, expected);
  }
  // An empty hours list decodes as one empty piece, not as no pieces, so a round trip does not
  // give back an empty vector.
  auto no_hours = d;
  no_hours.trading_hours.clear();
  EXPECT_EQ(decoded_as<ContractDetailsReply>(write::contract_details(176, 1, no_hours), 176)
                .details.trading_hours,
            std::vector<std::string>{""});
}

TEST(OtherMessagesDecode, RoundTrips) {
  // A negative position of -100 checks that signed quantities survive.
  PositionRow row{"DU1", {}, -100, 25.5};
  row.contract.con_id = 8314;
  row.contract.symbol = "IBM";
  EXPECT_EQ(decoded_as<PositionRow>(write::position(row), 176), row);
  const AccountSummaryRow summary{1000000003, "DU1", "NetLiquidation", "1000.5", "USD"};
  EXPECT_EQ(decoded_as<AccountSummaryRow>(write::account_summary(summary), 176), summary);
  EXPECT_EQ(decoded_as<AccountSummaryEnd>(write::account_summary_end(12), 176).request_id, 12);
  EXPECT_EQ(decoded_as<NextValidId>(write::next_valid_id(4711), 176).order_id, 4711);
  EXPECT_EQ(decoded_as<CurrentTime>(write::current_time(1797345000), 176).time, 1797345000);
  EXPECT_EQ(decoded_as<ManagedAccounts>(write::managed_accounts("DU1,U2,"), 176).accounts,
            "DU1,U2,");
  ExecDetails exec;
  exec.request_id = -1;
  exec.contract.symbol = "AAPL";
  exec.execution.order_id = 17;
  exec.execution.exec_id = "0001f4e8.1";
  exec.execution.shares = 2.5;
  exec.execution.last_liquidity = 2;
  EXPECT_EQ(decoded_as<ExecDetails>(write::exec_details(176, exec), 176), exec);
  // At 135 last_liquidity is not carried, so the expected value is set to 0 before that round
  // trip.
  exec.execution.last_liquidity = 0;
  EXPECT_EQ(decoded_as<ExecDetails>(write::exec_details(135, exec), 135), exec);
  // The two nullopt fields check that unset optional values in a commission report come back as
  // nullopt.
  const CommissionReport report{"0001f4e8.1", 1.25, "USD", std::nullopt, std::nullopt, 0};
  EXPECT_EQ(decoded_as<CommissionReport>(write::commission_report(report), 176), report);
}

TEST(MessageDecode, UnknownAndMalformedMessages) {
  // An id the decoder does not handle is passed through as OtherMessage carrying the first field's
  // value rather than refused.
  EXPECT_EQ(decode_message(write::fields({"1", "6", "1", "1", "150"}), 176),
            Incoming(OtherMessage{1}));
  // A non-numeric first field, an empty payload and a first field beyond int32 range are each
  // Undecodable.
  EXPECT_TRUE(std::holds_alternative<Undecodable>(decode_message("x\0"s, 176)));
  EXPECT_TRUE(std::holds_alternative<Undecodable>(decode_message(""s, 176)));
  EXPECT_TRUE(std::holds_alternative<Undecodable>(decode_message("99999999999\0"s, 176)));
  // A huge count is refused rather than used to size anything, yet the failure still names the id
  // read before it.
  const auto bad_count = decode_message(write::fields({"79", "9", "1000000"}), 176);
  ASSERT_TRUE(std::holds_alternative<Undecodable>(bad_count));
  EXPECT_EQ(std::get<Undecodable>(bad_count).id, 9);
  // A non-numeric value where a number is expected fails, but keeps the id 5 read earlier.
  const auto bad_pnl = decode_message(write::fields({"94", "5", "abc"}), 176);
  ASSERT_TRUE(std::holds_alternative<Undecodable>(bad_pnl));
  EXPECT_EQ(std::get<Undecodable>(bad_pnl).id, 5);
}

}  // namespace
}  // namespace quendrix::tws
