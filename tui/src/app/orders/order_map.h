#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/order.h"
#include "records/order_key.h"

namespace quendrix {

// Statuses that mark an order as finished (whole text, case-sensitive).
inline constexpr std::array<std::string_view, 6> DONE_STATUSES = {
    "FILLED", "COMPLETED", "CANCELLED", "CANCELED", "REJECTED", "EXPIRED"};

bool is_done_status(const std::optional<std::string>& status);

// Transparent hashing, so that lookups by a string_view build no key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Every order seen since the map was last emptied, by order key. Entries keep
// the order of their first insertion, so rows with equal times stay put from
// frame to frame, the one that became known last on top. The newest-first view of the rows is an
// order-statistic tree of entry indices, kept up to date as orders arrive: adding or moving one
// order, and finding the order on any row, cost the logarithm of the number held, so a storm of
// orders costs the same per order however many are already held.
class OrderMap {
 public:
  OrderMap();
  ~OrderMap();
  OrderMap(OrderMap&&) noexcept;
  OrderMap& operator=(OrderMap&&) noexcept;
  OrderMap(const OrderMap&) = delete;
  OrderMap& operator=(const OrderMap&) = delete;

  // Inserts or replaces the entry of `order`'s key; orders without a key are skipped.
  void merge(const Order& order);
  void merge(Order&& order);
  // Merges a whole list in order (later orders of one key win).
  void merge_all(std::span<const Order> orders);
  void merge_all(std::vector<Order>&& orders);
  void clear();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Order* find(std::string_view key) const;
  // The entries in first-insertion order. A deque: it grows without moving
  // or over-allocating what it holds.
  const std::deque<Order>& entries() const;

  // The entry index shown on a row: rows are newest first (by order time
  // key, equal keys the last inserted first); row < size().
  std::size_t row_entry(std::size_t row) const;
  // Entry indices of `count` rows from `first` on (fewer past the end).
  std::vector<std::size_t> row_entries(std::size_t first, std::size_t count) const;
  // The order shown on a row; row < size().
  const Order& row(std::size_t row) const { return entries()[row_entry(row)]; }
  // The row the order of `key` is shown on, in the logarithm of the number
  // held; none for a key the map does not hold.
  std::optional<std::size_t> row_of(std::string_view key) const;

  // Changes whenever an entry is added or changed, or the map is emptied.
  std::uint64_t revision() const { return revision_; }
  // The revision at which an entry last changed.
  std::uint64_t entry_revision(std::size_t entry) const { return entry_revisions_[entry]; }
  // Counts the times the map was emptied.
  std::uint64_t generation() const { return generation_; }
  // The entries added or changed since the last call (or since the map was
  // emptied), each once, so a consumer's cost follows the changes, not the
  // number of orders held.
  std::vector<std::size_t> take_changed_entries();

 private:
  struct Store;
  template <class O>
  void merge_one(O&& order);

  // The entries and the row tree ordering them; on the heap, so that the
  // tree's ordering can point at the entries while the map moves.
  std::unique_ptr<Store> store_;
  std::vector<std::uint64_t> entry_revisions_;
  // Entries changed after revision changes_after_, in the order they changed.
  std::vector<std::size_t> changed_;
  std::uint64_t changes_after_ = 0;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
  std::uint64_t revision_ = 0;
  std::uint64_t generation_ = 0;
};

// Order time key: transactionTime when present (even empty), else issueTime, else "".
std::string_view order_time_key(const Order& order);
// Byte-wise comparison of the order time keys.
bool by_order_time_asc(const Order& a, const Order& b);
bool by_order_time_desc(const Order& a, const Order& b);

// Copies of every entry, newest first (equal times the last known first).
std::vector<Order> sorted_order_rows(const OrderMap& map);

// Milliseconds since 1970 of the given wall-clock reading; before 1970 counts as 0.
std::int64_t epoch_millis_of(std::int64_t seconds, std::int64_t nanoseconds);
// (now - 24 h, now) for order history requests.
std::pair<std::int64_t, std::int64_t> order_history_window();
std::pair<std::int64_t, std::int64_t> order_history_window_at(std::int64_t now_ms);

}  // namespace quendrix
