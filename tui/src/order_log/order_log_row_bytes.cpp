#include "order_log/order_log_row_bytes.h"

#include <optional>
#include <string>

namespace quendrix {
namespace {

// What the allocator adds to each block it hands out.
constexpr std::size_t kBlockOverhead = 16;

// A row's share of its message: the queue's slot, the list's block and the
// account's text, each at most once a row.
constexpr std::size_t kRowOverhead = 128;

std::size_t heap_bytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 + kBlockOverhead : 0;
}

std::size_t heap_bytes(const std::optional<std::string>& text) {
  return text ? heap_bytes(*text) : 0;
}

// A tree's nodes, each with its block, and the texts it holds; nesting is
// capped where trees are read.
std::size_t heap_bytes(const JsonValue& value) {
  std::size_t bytes = 0;
  if (value.is_string())
    return heap_bytes(value.get_ref<const std::string&>()) + sizeof(std::string);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      bytes += sizeof(JsonValue) + sizeof(std::string) + 4 * sizeof(void*) + kBlockOverhead +
               heap_bytes(key) + heap_bytes(member);
    }
  } else if (value.is_array()) {
    for (const JsonValue& element : value) bytes += sizeof(JsonValue) + heap_bytes(element);
  }
  return bytes;
}

std::size_t heap_bytes(const OrderLeg& leg) {
  return heap_bytes(leg.instrument) + heap_bytes(leg.positionEffect);
}

}  // namespace

std::size_t order_log_row_bytes(const Order& order) {
  std::size_t bytes = sizeof(Order) + kRowOverhead;
  for (const auto* text :
       {&order.account, &order.orderId, &order.orderCode, &order.clientOrderId, &order.actionCode,
        &order.type, &order.instrument, &order.status, &order.side, &order.tif, &order.issueTime,
        &order.transactionTime, &order.orderChainId, &order.timeInForce}) {
    bytes += heap_bytes(*text);
  }
  if (order.legs) {
    bytes += order.legs->capacity() * sizeof(OrderLeg) + kBlockOverhead;
    for (const OrderLeg& leg : *order.legs) bytes += heap_bytes(leg);
  }
  if (order.instruments) bytes += heap_bytes(*order.instruments);
  return bytes;
}

}  // namespace quendrix
