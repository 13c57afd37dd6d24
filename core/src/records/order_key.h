#pragma once

#include <optional>
#include <string_view>

#include "records/order.h"

namespace quendrix {

// What tells one order from another: its orderChainId when present (even
// empty), else its orderId. An absent or empty key identifies nothing.
std::optional<std::string_view> order_key(const Order& order);

}  // namespace quendrix
