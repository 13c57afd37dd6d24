#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"

namespace quendrix {

void App::show_order_refusal(const std::vector<Order>& orders) {
  if (mode != Mode::OrderEntry) return;
  for (const Order& order : orders) {
    if (order.status != "REJECTED" || !order.orderId) continue;
    if (order_entry.message != fmt::format("Sent: Order {} submitted", *order.orderId)) continue;
    order_entry.message =
        order.actionCode ? fmt::format("Rejected: {}", *order.actionCode) : "Rejected";
    return;
  }
}

}  // namespace quendrix
