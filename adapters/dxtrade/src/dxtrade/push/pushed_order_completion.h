#pragma once

#include <string_view>

#include "records/order.h"

namespace quendrix::dxtrade {

// Fills the fields a pushed order leaves out from its siblings: account from
// the envelope, instrument from `instruments`, side from the quantity's sign,
// tif from timeInForce and the two times from the epoch fields. A field that
// came in the push is never changed.
void complete_pushed_order(Order& order, std::string_view envelope_account);

}  // namespace quendrix::dxtrade
