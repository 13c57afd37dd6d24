#pragma once

#include <vector>

#include "ibkr/connect_ibkr.h"
#include "records/order.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// Every open order TWS reports (all accounts, in arrival order). A status
// is attached only when it came before its order's openOrder. A refused
// request writes "[ibkr] failed to fetch open orders: {}" and gives none.
std::vector<Order> fetch_open_orders(tws::Client& client, const Timings& timings);

}  // namespace quendrix::ibkr
