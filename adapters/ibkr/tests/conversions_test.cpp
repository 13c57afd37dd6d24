// Conversions of TWS replies that need no session: summary figures, position
// rows, lookup replies, account entries and connect hints.
#include <cfloat>

#include <gtest/gtest.h>

#include "ibkr/broker/lookup_conversion.h"
#include "ibkr/broker/security_type.h"
#include "ibkr/connect_failure_hint.h"
#include "ibkr/connect_ibkr.h"
#include "ibkr/reads/account_info.h"
#include "ibkr/reads/account_summary.h"
#include "ibkr/reads/positions_read.h"
#include "ibkr/stream/streams.h"
#include "tws/incoming.h"

namespace quendrix::ibkr {
namespace {

TEST(AccountSummaryTags, AreTheThirtyTagsInOneText) {
  const std::string_view tags = account_summary_tags();
  // The exact length, 486, catches any tag added, dropped or renamed.
  EXPECT_EQ(tags.size(), 486u);
  EXPECT_TRUE(tags.starts_with("AccountType,NetLiquidation,"));
  EXPECT_TRUE(tags.ends_with(",Leverage,$LEDGER:ALL"));
  // No spaces may appear in the comma-separated list.
  EXPECT_EQ(tags.find(' '), std::string_view::npos);
}

TEST(MetricsFromTags, MapsNamedTagsAndLeavesTheRestAbsent) {
  // An empty map gives no record at all, unlike a map that holds only unmapped tags.
  EXPECT_EQ(metrics_from_tags({}), std::nullopt);
  // Of these eleven tags, nine map to fields. SettledCash and Cushion leave every field of the
  // expected record unset, settledFunds included.
  const SummaryTagMap tags{{"AvailableFunds", 1}, {"UnrealizedPnL", 2},  {"EquityWithLoanValue", 3},
                           {"InitMarginReq", 4},  {"MaintMarginReq", 5}, {"NetLiquidation", 6},
                           {"TotalCashValue", 7}, {"BuyingPower", 8},    {"RealizedPnL", 9},
                           {"SettledCash", 10},   {"Cushion", 11}};
  AccountMetrics expected;
  expected.availableFunds = 1;
  expected.openPl = 2;
  expected.equity = 3;
  expected.initialMargin = 4;
  expected.maintenanceMargin = 5;
  expected.netLiquidation = 6;
  expected.cashWithoutLoan = 7;
  expected.stockBuyingPower = 8;
  expected.dayClosedPl = 9;
  EXPECT_EQ(metrics_from_tags(tags), expected);
  // Only unmapped tags still give a record, with every field absent.
  EXPECT_EQ(metrics_from_tags({{"Cushion", 0.5}}), AccountMetrics{});
}

TEST(PositionFromRow, BuildsKeyAndCostFromTheRow) {
  tws::PositionRow row;
  row.account = "DU111";
  row.contract.con_id = 265598;
  row.contract.symbol = "AAPL";
  row.position = -100;
  row.avg_cost = 25.5;
  Position expected;
  // The uid joins the account and con_id with a hyphen. The key carries con_id as text, and
  // costBasis keeps the per-share average while cost is |−100| × 25.5 = 2550.
  expected.uid = "DU111-265598";
  expected.accountId = "DU111";
  expected.positionKey = PositionKey{"265598", "AAPL"};
  expected.quantity = -100;
  expected.cost = 2550;
  expected.costBasis = 25.5;
  expected.symbol = "AAPL";
  EXPECT_EQ(position_from_row(row), expected);
}

TEST(SecurityTypeName, NamesKnownCodesAndQuotesOthers) {
  // Only exact upper-case codes have names. Any other code, the empty one included, becomes Other
  // with the code quoted, and a quote or backslash inside it gets a backslash in front.
  const std::pair<const char*, const char*> cases[] = {
      {"STK", "Stock"},
      {"OPT", "Option"},
      {"CASH", "ForexPair"},
      {"FUND", "MutualFund"},
      {"CFD", "CFD"},
      {"XYZ", "Other(\"XYZ\")"},
      {"stk", "Other(\"stk\")"},
      {"A\"B\\", "Other(\"A\\\"B\\\\\")"},
      {"", "Other(\"\")"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(security_type_name(code), name) << code;
}

TEST(LookupConversion, SuggestionKeepsOnlyAPresentDescription) {
  tws::ContractDescription description;
  // A negative con_id still becomes its text, "-42". A missing description stays nullopt, not an
  // empty string.
  description.contract.con_id = -42;
  description.contract.symbol = "SPY";
  description.contract.sec_type = "OPT";
  EXPECT_EQ(suggestion_from_description(description),
            (SymbolSuggestion{"-42", "SPY", std::nullopt, "Option"}));
  description.contract.description = "SPDR S&P 500";
  EXPECT_EQ(suggestion_from_description(description).description, "SPDR S&P 500");
}

TEST(LookupConversion, InstrumentFromDetails) {
  tws::ContractDetails details;
  details.contract.con_id = 265598;
  details.contract.symbol = "AAPL";
  details.contract.sec_type = "STK";
  details.contract.currency = "USD";
  details.long_name = "APPLE INC";
  details.min_tick = 0.01;
  details.trading_hours = {"20260105:0400-20260105:2000", "20260106:CLOSED"};
  Instrument expected;
  expected.id = "265598";
  expected.symbol = "AAPL";
  expected.description = "APPLE INC";
  expected.type = "Stock";
  expected.currency = "USD";
  expected.priceIncrement = 0.01;
  // Trading-hours entries are joined with "; " in the order given.
  expected.tradingHours = "20260105:0400-20260105:2000; 20260106:CLOSED";
  EXPECT_EQ(instrument_from_details(details), expected);

  // A min_tick of zero, a negative one or NaN gives no price increment. A multiplier that is empty
  // or not numeric gives none either. A single empty hours entry gives "", no entries give
  // nullopt, and empty entries inside the list are kept in the join.
  struct Case {
    double min_tick;
    const char* multiplier;
    std::vector<std::string> hours;
    std::optional<double> price_increment;
    std::optional<double> parsed_multiplier;
    std::optional<std::string> trading_hours;
  } cases[] = {
      {0.0, "100", {""}, std::nullopt, 100.0, ""},
      {-1.0, "abc", {}, std::nullopt, std::nullopt, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(),
       "",
       {"a", "", "b"},
       std::nullopt,
       std::nullopt,
       "a; ; b"},
  };
  for (const auto& c : cases) {
    details.min_tick = c.min_tick;
    details.contract.multiplier = c.multiplier;
    details.trading_hours = c.hours;
    const Instrument instrument = instrument_from_details(details);
    EXPECT_EQ(instrument.priceIncrement, c.price_increment) << c.min_tick;
    EXPECT_EQ(instrument.multiplier, c.parsed_multiplier) << c.multiplier;
    EXPECT_EQ(instrument.tradingHours, c.trading_hours);
  }
}

TEST(AccountInfoFromIbkr, PaperOnlyWithTheUpperCasePrefix) {
  const AccountInfo paper = account_info_from_ibkr("DU111");
  // The name and id are both the account id, and the currency is "USD".
  EXPECT_EQ(paper, (AccountInfo{"DU111", "DU111", std::nullopt, std::nullopt, "USD", true}));
  // Paper money takes the upper-case "DU" prefix: "du111", "U222" and the one-letter "D" are all
  // live.
  EXPECT_EQ(account_info_from_ibkr("du111").paperMoney, false);
  EXPECT_EQ(account_info_from_ibkr("U222").paperMoney, false);
  EXPECT_EQ(account_info_from_ibkr("D").paperMoney, false);
}

TEST(ConnectFailureHint, ChosenBySubstringInOrder) {
  const std::string rejected =
      " \u2014 TWS/Gateway may have rejected the connection (duplicate client_id, or handshake "
      "failed). Check that TWS is running and API connections are enabled.";
  const std::string not_running = " \u2014 is TWS/Gateway running and accepting API connections?";
  // "failed to fill whole buffer" and "connection reset" give the rejected hint. "Connection
  // refused" with a capital C, or "No connection could be made", gives the not-running hint.
  // Lower-case "connection refused" and "timed out" give no hint. When both kinds appear in one
  // text, the rejected hint wins.
  const std::pair<const char*, std::string> cases[] = {
      {"failed to fill whole buffer", rejected},
      {"connection reset by TWS during the handshake", rejected},
      {"connect: Connection refused", not_running},
      {"No connection could be made", not_running},
      {"connection refused", ""},
      {"connection reset; Connection refused", rejected},
      {"timed out", ""},
  };
  for (const auto& [text, hint] : cases) EXPECT_EQ(connect_failure_hint(text), hint) << text;
}

TEST(PnlMetrics, UpdateFiguresOverTheSummary) {
  AccountMetrics summary;
  summary.netLiquidation = 100000;
  summary.openPl = 1;
  summary.dayClosedPl = 2;
  summary.settledFunds = 3;
  tws::PnlUpdate update;
  update.daily_pnl = 12.5;

  AccountMetrics expected;
  expected.netLiquidation = 100000;
  expected.dayClosedPl = 0.0;
  expected.dayNetPl = 12.5;
  // At server version 134 with realized P&L unset, dayClosedPl becomes 0.0. Of the summary, only
  // netLiquidation is kept: its openPl, dayClosedPl and settledFunds are dropped.
  EXPECT_EQ(pnl_metrics(update, summary, 134), expected);

  update.unrealized_pnl = -3.0;
  update.realized_pnl = 7.0;
  AccountMetrics bare;
  bare.openPl = -3.0;
  bare.dayClosedPl = 7.0;
  bare.dayNetPl = 12.5;
  // Without a summary, only the update's figures fill the record: unrealized goes to openPl and
  // realized to dayClosedPl.
  EXPECT_EQ(pnl_metrics(update, std::nullopt, 176), bare);
}

TEST(PnlMetrics, UncomputedFiguresAreAbsentNotMoney) {
  tws::PnlUpdate update;
  // DBL_MAX marks a figure TWS has not computed. Each such figure stays absent, so the record is
  // empty.
  update.daily_pnl = DBL_MAX;
  update.unrealized_pnl = DBL_MAX;
  update.realized_pnl = DBL_MAX;
  EXPECT_EQ(pnl_metrics(update, std::nullopt, 176), AccountMetrics{});
}

// The pnl message as TWS sends it, through the decoder: a figure TWS has not
// computed comes as the largest double and stays absent, never 0.
TEST(PnlMetrics, UncomputedFiguresOnTheWireStayAbsent) {
  using namespace std::string_literals;
  // This is the largest double as TWS writes it in text.
  const std::string unset = "1.7976931348623157E308";
  struct Case {
    int server_version;
    std::string fields;  // after the message id and request id
    std::optional<double> open_pl, day_closed_pl;
  } cases[] = {
      {176, "12.5\0"s + unset + "\0"s + unset + "\0"s, std::nullopt, std::nullopt},
      {176, "12.5\0-3\0"s + unset + "\0"s, -3.0, std::nullopt},
      {176, "12.5\0-3\0"s + "7\0"s, -3.0, 7.0},
      {134, "12.5\0"s + unset + "\0"s, std::nullopt, 0.0},  // no realized P&L yet
      {128, "12.5\0"s, std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_version);
    // Message id 94 and request id 9 go in front of each case's fields.
    const auto message = tws::decode_message(
        "94\0"
        "9\0"s +
            c.fields,
        c.server_version);
    const auto* update = std::get_if<tws::PnlUpdate>(&message);
    ASSERT_NE(update, nullptr);
    // The conversion gets the same server version as the decoder. At 134 and 128 the realized
    // field is not on the wire, and dayClosedPl comes out as 0.0.
    const auto metrics = pnl_metrics(*update, std::nullopt, c.server_version);
    EXPECT_EQ(metrics.openPl, c.open_pl);
    EXPECT_EQ(metrics.dayClosedPl, c.day_closed_pl);
    EXPECT_EQ(metrics.dayNetPl, 12.5);
  }
}

}  // namespace
}  // namespace quendrix::ibkr
