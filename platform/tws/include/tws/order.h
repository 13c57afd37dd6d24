#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tws/contract.h"

namespace quendrix::tws {

// The terms of an order. placeOrder writes these fields and the TWS default
// of a new order for every other field of the request; openOrder fills them
// from what TWS reports. An absent price is TWS's "unset".
struct Order {
  std::int32_t order_id = 0;
  std::int32_t client_id = 0;
  std::int64_t perm_id = 0;
  std::string action;  // "BUY", "SELL", "SSHORT", "SLONG"
  double total_quantity = 0.0;
  std::string order_type;  // "LMT", "MKT", ...
  std::optional<double> lmt_price;
  std::optional<double> aux_price;
  std::string tif;  // "DAY", "GTC", "IOC", ...
  std::string oca_group;
  std::string account;
  std::string open_close;
  std::int32_t origin = 0;
  std::string order_ref;
  bool transmit = true;
  std::int32_t parent_id = 0;
  bool outside_rth = false;
  bool hidden = false;
  std::string good_after_time;
  std::string good_till_date;
  std::string model_code;

  friend bool operator==(const Order&, const Order&) = default;
};

// What TWS reports of an order's state inside openOrder.
struct OrderState {
  std::string status;
  std::optional<double> commission;
  std::optional<double> min_commission;
  std::optional<double> max_commission;
  std::string commission_currency;
  std::string warning_text;

  friend bool operator==(const OrderState&, const OrderState&) = default;
};

// The openOrder message.
struct OpenOrder {
  std::int32_t order_id = 0;
  Contract contract;
  Order order;
  OrderState state;

  friend bool operator==(const OpenOrder&, const OpenOrder&) = default;
};

// The orderStatus message.
struct OrderStatus {
  std::int32_t order_id = 0;
  std::string status;
  double filled = 0.0;
  double remaining = 0.0;
  double avg_fill_price = 0.0;
  std::int64_t perm_id = 0;
  std::int32_t parent_id = 0;
  double last_fill_price = 0.0;
  std::int32_t client_id = 0;
  std::string why_held;
  double mkt_cap_price = 0.0;

  friend bool operator==(const OrderStatus&, const OrderStatus&) = default;
};

}  // namespace quendrix::tws
