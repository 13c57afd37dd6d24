#pragma once

#include <string>
#include <string_view>

#include "records/order.h"
#include "tws/order.h"

namespace quendrix::ibkr {

// A TWS order status onto the shared vocabulary ("Submitted" -> "WORKING");
// texts outside the map come back upper-cased.
std::string map_ibkr_status(std::string_view status);

// The one conversion of a TWS order into the shared record. Fill figures come
// only from `status`, the last orderStatus seen for the order (null: none).
Order ibkr_order_to_model(const tws::OpenOrder& open_order, const tws::OrderStatus* status);

// An order this session placed and TWS refused, as it was sent: through the
// same conversion with the status "Rejected" ("REJECTED"), and final. The
// refusal ("201 Order rejected - reason: ...") is its actionCode: what TWS
// did with it.
Order rejected_order_to_model(tws::OpenOrder placed, std::string refusal);

}  // namespace quendrix::ibkr
