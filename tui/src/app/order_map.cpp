#include "app/order_map.h"

#include <algorithm>
#include <chrono>

namespace quendrix {

bool is_done_status(const std::optional<std::string>& status) {
  if (!status) return false;
  return std::find(DONE_STATUSES.begin(), DONE_STATUSES.end(), *status) != DONE_STATUSES.end();
}

std::optional<std::string_view> order_key(const Order& order) {
  const std::optional<std::string>& key = order.orderChainId ? order.orderChainId : order.orderId;
  if (!key || key->empty()) return std::nullopt;
  return std::string_view(*key);
}

void OrderMap::merge(const Order& order) {
  const std::optional<std::string_view> key = order_key(order);
  if (!key) return;
  if (const auto found = index_.find(std::string(*key)); found != index_.end()) {
    entries_[found->second] = order;
    return;
  }
  index_.emplace(std::string(*key), entries_.size());
  entries_.push_back(order);
}

void OrderMap::clear() {
  entries_.clear();
  index_.clear();
}

const Order* OrderMap::find(std::string_view key) const {
  const auto found = index_.find(std::string(key));
  return found == index_.end() ? nullptr : &entries_[found->second];
}

std::string_view order_time_key(const Order& order) {
  if (order.transactionTime) return *order.transactionTime;
  if (order.issueTime) return *order.issueTime;
  return {};
}

// std::string_view compares with char_traits<char>, which compares as
// unsigned char: the byte order of UTF-8 texts.
bool by_order_time_asc(const Order& a, const Order& b) {
  return order_time_key(a) < order_time_key(b);
}

bool by_order_time_desc(const Order& a, const Order& b) {
  return order_time_key(b) < order_time_key(a);
}

std::vector<Order> sorted_order_rows(const OrderMap& map) {
  std::vector<Order> rows = map.entries();
  std::stable_sort(rows.begin(), rows.end(), by_order_time_desc);
  return rows;
}

std::int64_t epoch_millis_of(std::int64_t seconds, std::int64_t nanoseconds) {
  if (seconds < 0 || (seconds == 0 && nanoseconds < 0)) return 0;
  return seconds * 1000 + nanoseconds / 1'000'000;
}

std::pair<std::int64_t, std::int64_t> order_history_window_at(std::int64_t now_ms) {
  return {now_ms - 86'400'000, now_ms};
}

std::pair<std::int64_t, std::int64_t> order_history_window() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  const auto whole = duration_cast<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - whole);
  return order_history_window_at(epoch_millis_of(whole.count(), nanos.count()));
}

}  // namespace quendrix
