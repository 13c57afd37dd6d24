#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"

namespace quendrix {
namespace {

// What became of an order the broker did not take or cancelled, as the
// order entry says it; none while the order lives.
std::optional<std::string> order_outcome(const Order& order) {
  if (order.status == "REJECTED") {
    return order.actionCode ? fmt::format("Rejected: {}", *order.actionCode) : "Rejected";
  }
  if (order.status == "CANCELLED") {
    // Without the broker's reason the text names the order, so that a
    // reason coming after the status still finds its place.
    return order.actionCode ? fmt::format("Cancelled: {}", *order.actionCode)
                            : fmt::format("Cancelled: Order {}", *order.orderId);
  }
  return std::nullopt;
}

}  // namespace

void App::show_order_refusal(const std::vector<Order>& orders) {
  if (mode != Mode::OrderEntry) return;
  for (const Order& order : orders) {
    if (!order.orderId) continue;
    const std::string& id = *order.orderId;
    if (order_entry.message != fmt::format("Sent: Order {} submitted", id) &&
        order_entry.message != fmt::format("Cancelled: Order {}", id)) {
      continue;
    }
    if (auto outcome = order_outcome(order)) {
      order_entry.message = std::move(*outcome);
      return;
    }
  }
}

}  // namespace quendrix
