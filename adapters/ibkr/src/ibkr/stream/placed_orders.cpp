/*
 * Keeps the orders this session sent, oldest first, in a bounded queue under one mutex, so the
 * order stream can take one back by id when TWS rejects or cancels it unconfirmed; `holds` only
 * checks.
 */
#include "ibkr/stream/placed_orders.h"

#include <algorithm>
#include <utility>

namespace quendrix::ibkr {

void PlacedOrders::remember(tws::OpenOrder order) {
  std::lock_guard lock(mutex_);
  // A capacity of zero keeps nothing.
  if (capacity_ == 0) return;
  // At capacity the oldest is pushed out first, so size stays at capacity.
  if (orders_.size() == capacity_) orders_.pop_front();
  orders_.push_back(std::move(order));
}

// Linear scan, first match; callers already hold `mutex_`.
std::deque<tws::OpenOrder>::iterator PlacedOrders::find(std::int32_t order_id) {
  return std::find_if(orders_.begin(), orders_.end(),
                      [order_id](const auto& order) { return order.order_id == order_id; });
}

bool PlacedOrders::holds(std::int32_t order_id) {
  std::lock_guard lock(mutex_);
  return find(order_id) != orders_.end();
}

std::optional<tws::OpenOrder> PlacedOrders::take(std::int32_t order_id) {
  std::lock_guard lock(mutex_);
  const auto found = find(order_id);
  if (found == orders_.end()) return std::nullopt;
  // Moved out before `erase`, which invalidates `found`.
  std::optional<tws::OpenOrder> order(std::move(*found));
  orders_.erase(found);
  return order;
}

}  // namespace quendrix::ibkr
