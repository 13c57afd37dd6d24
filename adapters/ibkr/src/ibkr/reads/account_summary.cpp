/*
 * Requests the account summary for all accounts with a fixed tag list, keeps the numeric rows of
 * one account in a tag map, and maps selected tags onto AccountMetrics. fetch_account_summary
 * gives none when the request is refused or when no usable row arrived. Rows of other accounts,
 * and values that do not parse as numbers, are dropped. A tag seen twice keeps its last value, and
 * a metric whose tag never came stays empty.
 */
#include "ibkr/reads/account_summary.h"

#include <utility>

#include "ibkr/reads/read_outcome.h"
#include "text/decimal.h"

namespace quendrix::ibkr {
namespace {

// The map's transparent comparator lets the string_view be looked up without building a string.
std::optional<double> tag_value(const SummaryTagMap& tags, std::string_view tag) {
  const auto found = tags.find(tag);
  if (found == tags.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string_view account_summary_tags() {
  // "UnrealizedPnL" and "RealizedPnL" arrive as ledger rows of "$LEDGER:ALL".
  return "AccountType,NetLiquidation,TotalCashValue,SettledCash,AccruedCash,BuyingPower,"
         "EquityWithLoanValue,PreviousEquityWithLoanValue,GrossPositionValue,RegTEquity,"
         "RegTMargin,SMA,InitMarginReq,MaintMarginReq,AvailableFunds,ExcessLiquidity,Cushion,"
         "FullInitMarginReq,FullMaintMarginReq,FullAvailableFunds,FullExcessLiquidity,"
         "LookAheadNextChange,LookAheadInitMarginReq,LookAheadMaintMarginReq,"
         "LookAheadAvailableFunds,LookAheadExcessLiquidity,HighestSeverity,DayTradesRemaining,"
         "Leverage,$LEDGER:ALL";
}

std::optional<AccountMetrics> metrics_from_tags(const SummaryTagMap& tags) {
  // No tags means nothing was read, which is not the same as an account with every figure missing.
  if (tags.empty()) return std::nullopt;
  AccountMetrics metrics;
  metrics.availableFunds = tag_value(tags, "AvailableFunds");
  metrics.openPl = tag_value(tags, "UnrealizedPnL");
  metrics.equity = tag_value(tags, "EquityWithLoanValue");
  metrics.initialMargin = tag_value(tags, "InitMarginReq");
  metrics.maintenanceMargin = tag_value(tags, "MaintMarginReq");
  metrics.netLiquidation = tag_value(tags, "NetLiquidation");
  metrics.cashWithoutLoan = tag_value(tags, "TotalCashValue");
  metrics.stockBuyingPower = tag_value(tags, "BuyingPower");
  metrics.dayClosedPl = tag_value(tags, "RealizedPnL");
  return metrics;
}

std::optional<AccountMetrics> fetch_account_summary(tws::Client& client, std::string_view account,
                                                    const Timings& timings) {
  auto stream = client.account_summary("All", account_summary_tags());
  if (!stream) return std::nullopt;
  SummaryTagMap tags;
  // Summary failures stay silent: the caller cannot act on them.
  read_until_end(*stream, timings.read_bound, "", [&](tws::AccountSummaryRow row) {
    if (row.account != account) return;
    const auto value = text::parse_double(row.value);
    if (!value) return;
    tags.insert_or_assign(std::move(row.tag), *value);
  });
  return metrics_from_tags(tags);
}

}  // namespace quendrix::ibkr
