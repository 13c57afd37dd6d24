#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ibkr/connect_ibkr.h"
#include "ibkr/reads/open_orders_read.h"
#include "ibkr/reads/positions_read.h"
#include "records/account.h"
#include "state/state_event.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// What the connect and an account switch read of one account.
struct AccountReads {
  std::string account;
  PositionsRead positions;
  OpenOrdersRead orders;
  std::optional<AccountMetrics> summary;
};

// Its positions, its open orders and its summary, in that order.
AccountReads read_account(tws::Client& client, const std::string& account, const Timings& timings);

// The events that put the reads in the state, all of the account: a list
// that was read whole, or that gave rows before it was cut, and the summary
// when it gave figures.
std::vector<StateEvent> account_read_events(AccountReads reads);

}  // namespace quendrix::ibkr
