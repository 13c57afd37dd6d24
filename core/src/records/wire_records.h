/*
 * Plain value shapes for the platform's push bodies and search answer, each with a defaulted ==
 * that compares every member in declaration order. Members that are a std::vector or a JsonValue
 * rather than optional always hold a value, so an empty list or a null stands for nothing.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "records/account.h"

namespace quendrix {

// The dxTrade platform's own shapes of its push bodies and search answer.
// Members are named and ordered as the JSON keys.

struct DxTradeAccount {
  // Not optional, unlike every other member here; a null id is still a value.
  JsonValue id{};  // required; null allowed
  std::optional<std::string> accountCode{};
  std::optional<bool> paperMoney{};
  std::optional<std::string> cashType{};
  std::optional<std::vector<std::string>> tradeAssetTypes{};
  std::optional<std::string> currency{};

  friend bool operator==(const DxTradeAccount&, const DxTradeAccount&) = default;
};

struct AccountsBody {
  std::optional<DxTradeAccount> currentAccount{};
  // A plain vector, so having no accounts is an empty list rather than an absent one.
  std::vector<DxTradeAccount> availableAccounts{};

  friend bool operator==(const AccountsBody&, const AccountsBody&) = default;
};

struct AccountMetricsBody {
  // Reuses AccountMetrics, so its figures keep that struct's keys.
  std::optional<AccountMetrics> allMetrics{};

  friend bool operator==(const AccountMetricsBody&, const AccountMetricsBody&) = default;
};

struct ShortLocateDestinationsBody {
  std::vector<std::string> destinationCodes{};

  friend bool operator==(const ShortLocateDestinationsBody&,
                         const ShortLocateDestinationsBody&) = default;
};

struct QuoteWire {
  std::optional<std::string> symbol{};
  std::optional<double> bid{};
  std::optional<double> ask{};
  // Has markPrice and date where Quote has last and time.
  std::optional<double> markPrice{};
  std::optional<std::int64_t> date{};

  friend bool operator==(const QuoteWire&, const QuoteWire&) = default;
};

struct TradeWire {
  std::optional<std::string> symbol{};
  std::optional<double> last{};
  std::optional<std::int64_t> volume{};
  std::optional<std::int64_t> quantity{};
  std::optional<std::int64_t> time{};
  std::optional<std::int64_t> lastDirection{};

  friend bool operator==(const TradeWire&, const TradeWire&) = default;
};

struct SummaryWire {
  std::optional<std::string> symbol{};
  std::optional<double> dayHigh{};
  std::optional<double> dayLow{};
  std::optional<double> dayOpen{};
  std::optional<double> dayClosePrice{};
  std::optional<double> prevDayClose{};
  std::optional<std::int64_t> openInterest{};
  std::optional<std::int64_t> quantity{};

  friend bool operator==(const SummaryWire&, const SummaryWire&) = default;
};

struct DxTradeSuggest {
  // An optional raw JSON value, so an id of any JSON type is kept as received.
  std::optional<JsonValue> id{};
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::string> type{};

  friend bool operator==(const DxTradeSuggest&, const DxTradeSuggest&) = default;
};

struct SuggestResponse {
  // Hits keep the order in which they were received.
  std::vector<DxTradeSuggest> suggests{};

  friend bool operator==(const SuggestResponse&, const SuggestResponse&) = default;
};

}  // namespace quendrix
