/*
 * Remembers which working orders already have a queued row, so only their later updates are
 * dropped.
 */
#include "order_log/queued_order_keys.h"

#include "records/order_key.h"

namespace quendrix {

bool is_final_order(const Order& order) {
  return order.finalStatus.value_or(false) || is_done_status(order.status);
}

bool QueuedOrderKeys::is_new(const Order& order) const {
  const auto key = order_key(order);
  return !key || !keys_.contains(*key);
}

void QueuedOrderKeys::queued(const Order& order) {
  const auto key = order_key(order);
  if (!key) return;
  if (is_final_order(order)) {
    if (const auto found = keys_.find(*key); found != keys_.end()) keys_.erase(found);
    return;
  }
  // Past the bound no new key is stored, so such orders keep counting as new.
  if (keys_.size() < most_) keys_.emplace(*key);
}

}  // namespace quendrix
