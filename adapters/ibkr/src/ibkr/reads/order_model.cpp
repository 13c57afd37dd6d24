/*
 * Translates TWS order data into the shared Order record. Order types, times in force and statuses
 * are mapped onto the shared vocabulary, and each order gets a key that tells this session's
 * client's orders apart from other clients'. other_client_order parses such a key back into an
 * order id and a client id. Fill figures come only from a status that is passed in; without one,
 * the order's own state gives the status.
 */
#include "ibkr/reads/order_model.h"

#include <fmt/format.h>

#include "text/decimal.h"
#include "text/upper_case.h"

namespace quendrix::ibkr {
namespace {

std::string map_order_type(const std::string& order_type) {
  if (order_type == "MKT") return "MARKET";
  if (order_type == "LMT") return "LIMIT";
  if (order_type == "STP") return "STOP";
  if (order_type == "STP LMT") return "STOP_LIMIT";
  // Unknown types, such as "TRAIL", pass through unchanged.
  return order_type;
}

std::string map_tif(const std::string& tif) {
  if (tif == "GTC" || tif == "IOC" || tif == "GTD") return tif;
  // Any other time in force, including an empty one, is reported as DAY.
  return "DAY";
}

}  // namespace

std::string map_ibkr_status(std::string_view status) {
  if (status == "ApiPending" || status == "PendingSubmit" || status == "PreSubmitted") {
    return "PENDING";
  }
  if (status == "Submitted") return "WORKING";
  if (status == "Filled") return "FILLED";
  if (status == "Cancelled" || status == "ApiCancelled") return "CANCELLED";
  if (status == "Inactive") return "REJECTED";
  return text::to_upper_full(status);
}

std::string ibkr_order_key(const tws::OpenOrder& open_order, std::int32_t own_client_id) {
  const tws::Order& terms = open_order.order;
  if (terms.client_id == own_client_id) return std::to_string(open_order.order_id);
  // For example, order 12 of client 3 with permId 456 gives "12/3/456", and without a permId it
  // gives "12/3".
  std::string key = fmt::format("{}/{}", open_order.order_id, terms.client_id);
  if (terms.perm_id != 0) key += fmt::format("/{}", terms.perm_id);
  return key;
}

std::optional<OtherClientOrder> other_client_order(std::string_view key) {
  const std::size_t slash = key.find('/');
  // A bare id has no slash, so a key of the own client gives none here.
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view rest = key.substr(slash + 1);
  const std::size_t perm = rest.find('/');
  const auto order_id = text::parse_int32(key.substr(0, slash));
  const auto client_id = text::parse_int32(rest.substr(0, perm));
  if (!order_id || !client_id) return std::nullopt;
  // A third part must parse as a 64-bit permId, but only the order id and client id are returned,
  // so "12/3/x" gives none.
  if (perm != std::string_view::npos && !text::parse_int64(rest.substr(perm + 1))) {
    return std::nullopt;
  }
  return OtherClientOrder{*order_id, *client_id};
}

Order ibkr_order_to_model(const tws::OpenOrder& open_order, const tws::OrderStatus* status,
                          std::int32_t own_client_id) {
  const tws::Order& terms = open_order.order;
  Order order;
  if (!terms.account.empty()) order.account = terms.account;
  order.orderId = std::to_string(open_order.order_id);
  order.orderChainId = ibkr_order_key(open_order, own_client_id);
  order.instrument = open_order.contract.symbol;
  order.type = map_order_type(terms.order_type);
  // Any action other than "BUY" becomes "SELL".
  order.side = terms.action == "BUY" ? "BUY" : "SELL";
  order.tif = map_tif(terms.tif);
  order.timeInForce = order.tif;
  order.quantity = terms.total_quantity;
  order.limitPrice = terms.lmt_price;
  if (status != nullptr) {
    order.status = map_ibkr_status(status->status);
    order.filledQuantity = status->filled;
    order.remainingQuantity = status->remaining;
    // An average of 0 or less is taken as no fills and leaves averagePrice unset.
    if (status->avg_fill_price > 0.0) order.averagePrice = status->avg_fill_price;
  } else {
    order.status = map_ibkr_status(open_order.state.status);
  }
  return order;
}

Order rejected_order_to_model(tws::OpenOrder placed, std::string refusal) {
  placed.state.status = "Rejected";
  // Placed here: ours, whatever client id it was remembered with.
  const std::int32_t own = placed.order.client_id;
  // Passing the order's own client id as the session's makes its key the bare order id.
  Order order = ibkr_order_to_model(placed, nullptr, own);
  order.finalStatus = true;
  order.actionCode = std::move(refusal);
  return order;
}

}  // namespace quendrix::ibkr
