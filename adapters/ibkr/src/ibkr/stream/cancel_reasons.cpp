/*
 * Keeps order cancel reasons in a map. A queue of ids in arrival order evicts the oldest once
 * capacity is reached, and a running byte count tracks the kept text.
 */
#include "ibkr/stream/cancel_reasons.h"

#include <utility>

namespace quendrix::ibkr {

void CancelReasons::put(std::int32_t order_id, std::string reason) {
  // A capacity of 0 keeps nothing.
  if (capacity_ == 0) return;
  // Replacing a reason keeps the order's place in the eviction queue.
  if (const auto kept = reasons_.find(order_id); kept != reasons_.end()) {
    bytes_ -= kept->second.size();
    bytes_ += reason.size();
    kept->second = std::move(reason);
    return;
  }
  if (arrival_.size() == capacity_) {
    const auto oldest = reasons_.find(arrival_.front());
    bytes_ -= oldest->second.size();
    reasons_.erase(oldest);
    arrival_.pop_front();
  }
  bytes_ += reason.size();
  reasons_.emplace(order_id, std::move(reason));
  arrival_.push_back(order_id);
}

const std::string* CancelReasons::find(std::int32_t order_id) const {
  const auto kept = reasons_.find(order_id);
  return kept == reasons_.end() ? nullptr : &kept->second;
}

}  // namespace quendrix::ibkr
