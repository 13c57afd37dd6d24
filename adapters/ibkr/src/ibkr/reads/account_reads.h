#pragma once

#include <string>
#include <vector>

#include "ibkr/connect_ibkr.h"
#include "ibkr/reads/open_orders_read.h"
#include "ibkr/reads/positions_read.h"
#include "state/state_event.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// The lists of one account that the connect and an account switch read.
struct AccountLists {
  std::string account;
  PositionsRead positions;
  OpenOrdersRead orders;
};

// Its positions, then its open orders.
AccountLists read_account_lists(tws::Client& client, const std::string& account,
                                const Timings& timings, std::int32_t own_client_id = 0);

// Keeps which rows of the lists are not stocks.
void note_row_kinds(ContractKinds& kinds, const AccountLists& lists);

// The events that put the lists in the state, as the account's: each list
// that was read whole, or that gave rows before it was cut.
std::vector<StateEvent> account_list_events(AccountLists lists);

}  // namespace quendrix::ibkr
