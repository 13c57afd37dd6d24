#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// Transparent hashing, so that lookups by a string_view build no key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Every order seen since the map was last emptied, by order key. Entries keep
// the order of their first insertion, so rows with equal times stay put from
// frame to frame. The newest-first view of the rows is kept up to date as
// orders arrive rather than sorted for every frame.
class OrderMap {
 public:
  // Inserts or replaces the entry of `order`'s key; orders without a key are skipped.
  void merge(const Order& order);
  // Merges a whole list in order (later orders of one key win).
  void merge_all(std::span<const Order> orders);
  void clear();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Order* find(std::string_view key) const;
  // The entries in first-insertion order.
  const std::vector<Order>& entries() const { return entries_; }

  // Entry indices of the rows, newest first (by order time key, equal keys in
  // first-insertion order).
  std::span<const std::size_t> newest_first() const;
  // The order shown on a row (newest first); row < size().
  const Order& row(std::size_t row) const { return entries_[newest_first()[row]]; }

  // Changes whenever an entry is added or changed, or the map is emptied.
  std::uint64_t revision() const { return revision_; }
  // The revision at which an entry last changed.
  std::uint64_t entry_revision(std::size_t entry) const { return entry_revisions_[entry]; }
  // Counts the times the map was emptied.
  std::uint64_t generation() const { return generation_; }

 private:
  // Returns whether the map changed; the row view is kept when asked.
  bool merge_one(const Order& order, bool keep_rows);
  void insert_row(std::size_t entry);
  void erase_row(std::size_t entry, std::string_view old_time_key);

  std::vector<Order> entries_;
  std::vector<std::uint64_t> entry_revisions_;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
  mutable std::vector<std::size_t> rows_;
  mutable bool rows_stale_ = false;
  std::uint64_t revision_ = 0;
  std::uint64_t generation_ = 0;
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
