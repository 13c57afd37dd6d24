#pragma once

#include <string>
#include <string_view>

#include "app/orders/order_map.h"
#include "state/app_state.h"

namespace quendrix {

// The symbol a typed one goes out as: upper-cased, unless it matches,
// ignoring case, a symbol the platform has listed (an instrument, a
// position, an order), whose own spelling then goes out: a platform that
// lists both "US30.cash" and "US30.CASH" is sent the one typed.
std::string sent_spelling(std::string_view typed, const AppState& state, const OrderMap& orders);

}  // namespace quendrix
