#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tws/contract.h"

namespace quendrix::tws {

// One row of a reqPositions answer (the position message).
struct PositionRow {
  std::string account;
  Contract contract;
  double position = 0.0;
  double avg_cost = 0.0;

  friend bool operator==(const PositionRow&, const PositionRow&) = default;
};

// One row of a reqAccountSummary answer (the accountSummary message).
struct AccountSummaryRow {
  std::int32_t request_id = 0;
  std::string account;
  std::string tag;
  std::string value;  // as TWS sent it: a number or a word
  std::string currency;

  friend bool operator==(const AccountSummaryRow&, const AccountSummaryRow&) = default;
};

// One pnl message. Unrealized P&L is sent from server version 129 on,
// realized P&L from 135 on; absent also when TWS reports them unset.
struct PnlUpdate {
  std::int32_t request_id = 0;
  double daily_pnl = 0.0;
  std::optional<double> unrealized_pnl;
  std::optional<double> realized_pnl;

  friend bool operator==(const PnlUpdate&, const PnlUpdate&) = default;
};

}  // namespace quendrix::tws
