#pragma once

#include <string>
#include <variant>

#include "tws/account_data.h"
#include "tws/boxed.h"
#include "tws/error_notice.h"
#include "tws/execution.h"
#include "tws/order.h"

namespace quendrix::tws {

// An order message that arrived but could not be read, so its reader can say
// what was lost.
struct UnreadableMessage {
  int message_id = 0;
  std::string reason;

  friend bool operator==(const UnreadableMessage&, const UnreadableMessage&) = default;
};

// What the order-update subscription delivers: every order message of the
// session, whichever request (or none) it answers. A burst of statuses can
// wait here by the million, so the messages of near a kilobyte (openOrder,
// execDetails) are boxed and each waiting status costs about its own size.
using OrderUpdate = std::variant<Boxed<OpenOrder>, OrderStatus, Boxed<ExecDetails>,
                                 CommissionReport, ErrorNotice, UnreadableMessage>;
static_assert(sizeof(OrderUpdate) < 2 * sizeof(OrderStatus),
              "a large order message held unboxed makes every waiting status as large");

// What a reqAllOpenOrders read delivers until openOrderEnd. Notices for
// orders come along; session notices (id -1) do not.
using OpenOrdersReply = std::variant<OpenOrder, OrderStatus, ErrorNotice>;

// What a cancelOrder stream delivers: the messages that carry its order id.
using CancelReply = std::variant<OrderStatus, ErrorNotice, OpenOrder>;

}  // namespace quendrix::tws
