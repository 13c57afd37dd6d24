#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tws/contract.h"
#include "tws/order.h"

namespace quendrix::testing::fake_tws {

// The contract fields tests set; the rest stay unset.
struct ContractFields {
  std::int64_t con_id = 0;
  std::string symbol = {};
  std::string sec_type = {};
  std::string exchange = {};
  std::string primary_exchange = {};
  std::string currency = {};
  std::string local_symbol = {};
  std::string trading_class = {};
};

inline tws::Contract contract_of(ContractFields f) {
  tws::Contract c;
  c.con_id = f.con_id;
  c.symbol = std::move(f.symbol);
  c.sec_type = std::move(f.sec_type);
  c.exchange = std::move(f.exchange);
  c.primary_exchange = std::move(f.primary_exchange);
  c.currency = std::move(f.currency);
  c.local_symbol = std::move(f.local_symbol);
  c.trading_class = std::move(f.trading_class);
  return c;
}

// A US stock as SMART routes it, its primary exchange NASDAQ.
inline tws::Contract stock(std::int64_t con_id, std::string symbol) {
  return contract_of({.con_id = con_id,
                      .symbol = symbol,
                      .sec_type = "STK",
                      .exchange = "SMART",
                      .primary_exchange = "NASDAQ",
                      .currency = "USD",
                      .local_symbol = symbol,
                      .trading_class = "NMS"});
}

// The openOrder fields tests set; the rest stay unset. The id is both the
// message's and the order's, as TWS reports it.
struct OpenOrderFields {
  std::int32_t id = 0;
  tws::Contract contract = {};
  std::string action = {};
  double quantity = 0.0;
  std::string type = {};
  std::optional<double> limit = std::nullopt;
  std::string tif = {};
  std::string account = {};
  std::int64_t perm_id = 0;
  std::string status = {};
  std::string commission_currency = {};
};

inline tws::OpenOrder open_order_of(OpenOrderFields f) {
  tws::OpenOrder o;
  o.order_id = f.id;
  o.contract = std::move(f.contract);
  o.order.order_id = f.id;
  o.order.action = std::move(f.action);
  o.order.total_quantity = f.quantity;
  o.order.order_type = std::move(f.type);
  o.order.lmt_price = f.limit;
  o.order.tif = std::move(f.tif);
  o.order.account = std::move(f.account);
  o.order.perm_id = f.perm_id;
  o.state.status = std::move(f.status);
  o.state.commission_currency = std::move(f.commission_currency);
  return o;
}

// The order as one placed by `client_id`: TWS names the client that placed
// each order it reports.
inline tws::OpenOrder placed_by(std::int32_t client_id, tws::OpenOrder o) {
  o.order.client_id = client_id;
  return o;
}

}  // namespace quendrix::testing::fake_tws
