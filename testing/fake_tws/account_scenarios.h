#pragma once

#include <string>
#include <vector>

#include "fake_tws_server.h"

namespace quendrix::testing::fake_tws {

// Sessions of several accounts and what TWS says of its link meanwhile:
//   two-accounts        the paper session answering for every account it
//                       manages (--accounts), each with figures of its own:
//                       positions, summary, P&L (by the account reqPnL names)
//                       and one resting order per account (kAccountOrders)
//   link-lost-at-connect  the paper session whose first positions answer
//                       carries TWS's notice that its link is lost (1100)
// Each returns true once installed.
bool install_two_accounts(FakeTwsServer& server);
bool install_link_lost_at_connect(FakeTwsServer& server);

// The figures of the n-th managed account of two-accounts (from 0; past the
// second, the second's).
struct AccountFigures {
  const char* equity;        // EquityWithLoanValue
  double unrealized_pnl;     // the P&L answer's
  const char* order_symbol;  // its resting order's
};
inline constexpr AccountFigures kAccountFigures[] = {{"99500", 120.5, "AAPL"},
                                                     {"55500", -33.25, "NVDA"}};

}  // namespace quendrix::testing::fake_tws
