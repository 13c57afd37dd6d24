/*
 * Picks the string that identifies an order; the returned view points into the Order, so the Order
 * must outlive it.
 */
#include "records/order_key.h"

namespace quendrix {

std::optional<std::string_view> order_key(const Order& order) {
  const std::optional<std::string>& key = order.orderChainId ? order.orderChainId : order.orderId;
  if (!key || key->empty()) return std::nullopt;
  return std::string_view(*key);
}

}  // namespace quendrix
