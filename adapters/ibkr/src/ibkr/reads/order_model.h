#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/order.h"
#include "tws/order.h"

namespace quendrix::ibkr {

// A TWS order status onto the shared vocabulary ("Submitted" -> "WORKING");
// texts outside the map come back upper-cased.
std::string map_ibkr_status(std::string_view status);

// What tells an order apart, as its orderChainId: order ids are per TWS
// client, so an order of this session's client (`own_client_id`) goes by its
// order id, which cancelOrder takes; another client's by "{order id}/{client
// id}", with "/{permId}" where TWS gives one, so that it never takes the
// place of an order of ours.
std::string ibkr_order_key(const tws::OpenOrder& open_order, std::int32_t own_client_id);

// The order and client an order key of another client names; none for a key
// of our own client (a bare order id) or a text that is no order key.
struct OtherClientOrder {
  std::int32_t order_id = 0;
  std::int32_t client_id = 0;
};
std::optional<OtherClientOrder> other_client_order(std::string_view key);

// The one conversion of a TWS order into the shared record. Fill figures come
// only from `status`, the last orderStatus seen for the order (null: none).
Order ibkr_order_to_model(const tws::OpenOrder& open_order, const tws::OrderStatus* status,
                          std::int32_t own_client_id = 0);

// An order this session placed and TWS refused, as it was sent: through the
// same conversion with the status "Rejected" ("REJECTED"), and final. The
// refusal ("201 Order rejected - reason: ...") is its actionCode: what TWS
// did with it.
Order rejected_order_to_model(tws::OpenOrder placed, std::string refusal);

}  // namespace quendrix::ibkr
