#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

#include "app/orders/order_map.h"
#include "records/order.h"

namespace quendrix {

// True for an order in a status it does not leave.
bool is_final_order(const Order& order);

// The working orders a storm has already queued a row of, by order key, so
// that only their later updates are dropped. At most `most` are remembered.
// Forgetting errs on the safe side: an order that is not remembered (past the
// bound, ended, or without a key) counts as new, and its row is queued.
class QueuedOrderKeys {
 public:
  explicit QueuedOrderKeys(std::size_t most) : most_(most) {}

  // True when no row of the order is remembered as queued.
  bool is_new(const Order& order) const;

  // Notes a queued row: a final status forgets its order, any other status
  // remembers it while there is room.
  void queued(const Order& order);

  void clear() { keys_.clear(); }

 private:
  std::size_t most_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> keys_;
};

}  // namespace quendrix
