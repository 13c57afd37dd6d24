#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/order.h"

namespace quendrix {

// Statuses that mark an order as finished (whole text, case-sensitive).
inline constexpr std::array<std::string_view, 6> DONE_STATUSES = {
    "FILLED", "COMPLETED", "CANCELLED", "CANCELED", "REJECTED", "EXPIRED"};

bool is_done_status(const std::optional<std::string>& status);

// The map key of an order: its orderChainId when present (even empty), else
// its orderId. Absent or empty keys are never entered.
std::optional<std::string_view> order_key(const Order& order);

// Every order seen since the map was last emptied, by order key. Entries keep
// the order of their first insertion, so rows with equal times stay put from
// frame to frame.
class OrderMap {
 public:
  // Inserts or replaces the entry of `order`'s key; orders without a key are skipped.
  void merge(const Order& order);
  void clear();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Order* find(std::string_view key) const;
  // The entries in first-insertion order.
  const std::vector<Order>& entries() const { return entries_; }

 private:
  std::vector<Order> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Order time key: transactionTime when present (even empty), else issueTime, else "".
std::string_view order_time_key(const Order& order);
// Byte-wise comparison of the order time keys.
bool by_order_time_asc(const Order& a, const Order& b);
bool by_order_time_desc(const Order& a, const Order& b);

// Copies of every entry, newest first (stable).
std::vector<Order> sorted_order_rows(const OrderMap& map);

// Milliseconds since 1970 of the given wall-clock reading; before 1970 counts as 0.
std::int64_t epoch_millis_of(std::int64_t seconds, std::int64_t nanoseconds);
// (now - 24 h, now) for order history requests.
std::pair<std::int64_t, std::int64_t> order_history_window();
std::pair<std::int64_t, std::int64_t> order_history_window_at(std::int64_t now_ms);

}  // namespace quendrix
