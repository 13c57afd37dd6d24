#pragma once

#include "app/orders/order_map.h"
#include "state/app_state.h"

namespace quendrix {

// Ends the life of a session's book. A large one (a million orders, or the
// 200,000 instruments a platform may push, take long to free) is freed on a
// thread of its own, so that "d" and quitting do not wait for it; a small one
// here and now.
void release_book(AppState state, OrderMap orders);

}  // namespace quendrix
