/*
 * Keeps every order by its key in a deque, and ranks the rows newest first in a GNU pb_ds
 * order-statistic red-black tree of entry indices. The tree's comparator reads the time keys from
 * that deque. Both live in a heap Store, so the comparator's pointer to the deque stays right when
 * the map moves. merge and merge_all go through merge_one, which adds or replaces an entry, keeps
 * the tree in step, bumps revisions and records the entry in the changed list that
 * take_changed_entries hands out and resets. row_entry, row_entries and row_of find rows by rank
 * in the tree.
 */
#include "app/orders/order_map.h"

#include <algorithm>
#include <chrono>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <utility>

namespace quendrix {

// An absent status is never done; otherwise only an exact match with one of DONE_STATUSES counts.
bool is_done_status(const std::optional<std::string>& status) {
  if (!status) return false;
  return std::find(DONE_STATUSES.begin(), DONE_STATUSES.end(), *status) != DONE_STATUSES.end();
}

// Rows: time key descending, then entry index descending: orders without
// a time (IBKR's) come newest known first, as the timed ones do.
struct RowOrder {
  const std::deque<Order>* entries;
  bool operator()(std::size_t a, std::size_t b) const {
    const std::string_view key_a = order_time_key((*entries)[a]);
    const std::string_view key_b = order_time_key((*entries)[b]);
    // A larger key comes first; entries 3 and 7 with equal keys put 7 first, so the entry known
    // last sits on top.
    return key_b < key_a || (key_a == key_b && a > b);
  }
};

using RowTree =
    __gnu_pbds::tree<std::size_t, __gnu_pbds::null_type, RowOrder, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>;

struct OrderMap::Store {
  std::deque<Order> entries;
  RowTree rows{RowOrder{&entries}};
};

OrderMap::OrderMap() : store_(std::make_unique<Store>()) {}
OrderMap::~OrderMap() = default;
OrderMap::OrderMap(OrderMap&&) noexcept = default;
OrderMap& OrderMap::operator=(OrderMap&&) noexcept = default;

// A map moved from holds nothing until it is emptied or merged into again.
std::size_t OrderMap::size() const { return store_ ? store_->entries.size() : 0; }

const std::deque<Order>& OrderMap::entries() const {
  // A moved-from map has no store, so an empty static deque is returned instead.
  static const std::deque<Order> none;
  return store_ ? store_->entries : none;
}

void OrderMap::merge(const Order& order) { merge_one(order); }
void OrderMap::merge(Order&& order) { merge_one(std::move(order)); }

void OrderMap::merge_all(std::span<const Order> orders) {
  for (const Order& order : orders) merge_one(order);
}

void OrderMap::merge_all(std::vector<Order>&& orders) {
  for (Order& order : orders) merge_one(std::move(order));
  // The moved-from orders are dropped, leaving the caller's vector empty.
  orders.clear();
}

template <class O>
void OrderMap::merge_one(O&& order) {
  const std::optional<std::string_view> key = order_key(order);
  if (!key) return;
  // A moved-from map gets a fresh store on its first merge.
  if (!store_) store_ = std::make_unique<Store>();
  std::deque<Order>& entries = store_->entries;
  if (const auto found = index_.find(*key); found != index_.end()) {
    const std::size_t entry = found->second;
    Order& stored = entries[entry];
    if (stored == order) return;
    // The tree finds a row by the stored time: out before it changes.
    const bool moves = order_time_key(stored) != order_time_key(order);
    if (moves) store_->rows.erase(entry);
    stored = std::forward<O>(order);
    if (moves) store_->rows.insert(entry);
    // An entry whose last revision is at or below changes_after_ is not yet in changed_ since the
    // last take, so each entry is listed once: with changes_after_ 10, an entry at revision 7 is
    // added and becomes 11, and changing it again adds nothing.
    if (entry_revisions_[entry] <= changes_after_) changed_.push_back(entry);
    entry_revisions_[entry] = ++revision_;
    return;
  }
  const std::size_t entry = entries.size();
  index_.emplace(std::string(*key), entry);
  // push_back on a deque keeps references to earlier entries valid, so pointers returned by find
  // survive new orders.
  entries.push_back(std::forward<O>(order));
  entry_revisions_.push_back(++revision_);
  // A new entry is always listed, since its index was never handed out before.
  changed_.push_back(entry);
  store_->rows.insert(entry);
}

std::vector<std::size_t> OrderMap::take_changed_entries() {
  // Everything up to the current revision counts as taken, and the list is emptied in the same
  // step.
  changes_after_ = revision_;
  return std::exchange(changed_, {});
}

void OrderMap::clear() {
  // A fresh store frees the old entries and tree here; changes_after_ then starts past every
  // revision handed out, so no earlier entry counts as changed.
  store_ = std::make_unique<Store>();
  entry_revisions_.clear();
  changed_.clear();
  index_.clear();
  ++revision_;
  changes_after_ = revision_;
  ++generation_;
}

// Needs a store and row < size(); find_by_order gives the index at that rank in tree order.
std::size_t OrderMap::row_entry(std::size_t row) const { return *store_->rows.find_by_order(row); }

std::vector<std::size_t> OrderMap::row_entries(std::size_t first, std::size_t count) const {
  std::vector<std::size_t> rows;
  // A first row past the end gives no rows; with 10 held, first 8 and count 5 give 2.
  if (first >= size()) return rows;
  rows.reserve(std::min(count, size() - first));
  for (auto it = store_->rows.find_by_order(first); it != store_->rows.end() && rows.size() < count;
       ++it) {
    rows.push_back(*it);
  }
  return rows;
}

std::optional<std::size_t> OrderMap::row_of(std::string_view key) const {
  const auto found = index_.find(key);
  if (found == index_.end() || !store_) return std::nullopt;
  // order_of_key counts the indices that sort before this one, which is its row number.
  return store_->rows.order_of_key(found->second);
}

const Order* OrderMap::find(std::string_view key) const {
  const auto found = index_.find(key);
  // entries() also covers a map without a store.
  return found == index_.end() ? nullptr : &entries()[found->second];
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
  std::vector<Order> rows;
  rows.reserve(map.size());
  // One walk of the tree in row order, rather than size() separate rank lookups.
  for (const std::size_t entry : map.row_entries(0, map.size()))
    rows.push_back(map.entries()[entry]);
  return rows;
}

std::int64_t epoch_millis_of(std::int64_t seconds, std::int64_t nanoseconds) {
  // Before 1970 gives 0; otherwise milliseconds are truncated, so 2 s and 999'999 ns give 2000.
  if (seconds < 0 || (seconds == 0 && nanoseconds < 0)) return 0;
  return seconds * 1000 + nanoseconds / 1'000'000;
}

std::pair<std::int64_t, std::int64_t> order_history_window_at(std::int64_t now_ms) {
  // 86'400'000 ms is 24 hours: now_ms 90'000'000 gives (3'600'000, 90'000'000).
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
