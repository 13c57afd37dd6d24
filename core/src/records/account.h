#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendrix {

// The money figures of one account. Members are named and ordered as the JSON keys.
struct AccountMetrics {
  std::optional<double> availableFunds{};
  std::optional<double> openPl{};
  std::optional<double> equity{};
  std::optional<double> initialMargin{};
  std::optional<double> maintenanceMargin{};
  std::optional<double> netLiquidation{};
  std::optional<double> cashWithoutLoan{};
  std::optional<double> stockBuyingPower{};
  std::optional<double> settledFunds{};
  std::optional<double> dayClosedPl{};
  std::optional<double> dayNetPl{};
  std::optional<double> dayOpenPl{};

  friend bool operator==(const AccountMetrics&, const AccountMetrics&) = default;
};

// One account the connection can trade; built by the adapters.
struct AccountInfo {
  std::string id{};  // always present, may be empty
  std::optional<std::string> accountCode{};
  std::optional<std::string> cashType{};
  std::optional<std::vector<std::string>> tradeAssetTypes{};
  std::optional<std::string> currency{};
  // Absent counts as live.
  std::optional<bool> paperMoney{};

  friend bool operator==(const AccountInfo&, const AccountInfo&) = default;
};

}  // namespace quendrix
