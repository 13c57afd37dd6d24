#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ibkr/broker/contract_kinds.h"
#include "ibkr/connect_ibkr.h"
#include "ibkr/reads/read_outcome.h"
#include "records/order.h"
#include "tws/client.h"

namespace quendrix::ibkr {

struct OpenOrdersRead : ReadEnd {
  std::vector<Order> orders;
  // The orders that are not for stocks, by their key.
  std::vector<RowKind> non_stock;
};

// The open orders of one account, of every TWS client (in arrival order, but
// the orders of `own_client_id` by order id; TWS reports those of every
// account, and an order that names none counts as the account's), and how
// the read ended, within the read bound and by `deadline`. A status is
// attached only when it came before its order's openOrder. A refused request
// writes "[ibkr] failed to fetch open orders: {}".
OpenOrdersRead read_open_orders(
    tws::Client& client, std::string_view account, const Timings& timings,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    std::int32_t own_client_id = 0);

// As read_open_orders, for callers that take whatever was read.
std::vector<Order> fetch_open_orders(tws::Client& client, std::string_view account,
                                     const Timings& timings);

}  // namespace quendrix::ibkr
