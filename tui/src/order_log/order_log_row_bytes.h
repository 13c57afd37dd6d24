#pragma once

#include <cstddef>

#include "records/order.h"

namespace quendrix {

// What one order's row costs in memory while it waits for the file: the
// order, the texts, legs and JSON it owns on the heap, and its share of the
// queue's own bookkeeping. An estimate, the same for equal orders.
std::size_t order_log_row_bytes(const Order& order);

}  // namespace quendrix
