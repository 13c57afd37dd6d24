/*
 * Keeps every order by its key in a vector, with a second vector of entry indices sorted newest
 * first from which the table rows are drawn. merge and merge_all both go through merge_one, which
 * adds or replaces an entry and bumps the revision counters. While the row view is fresh,
 * merge_one also moves the one changed index into place by binary search. Past 64 changes in one
 * list it marks the view stale instead, and newest_first sorts it afresh on its next call. clear
 * resets all of it and counts a new generation.
 */
#include "app/order_map.h"

#include <algorithm>
#include <chrono>

namespace quendrix {

// An absent status is never done; a present one must equal one of DONE_STATUSES byte for byte, so
// "Filled" does not count.
bool is_done_status(const std::optional<std::string>& status) {
  if (!status) return false;
  return std::find(DONE_STATUSES.begin(), DONE_STATUSES.end(), *status) != DONE_STATUSES.end();
}

std::optional<std::string_view> order_key(const Order& order) {
  // A present but empty orderChainId is chosen over orderId and then rejected below, so such an
  // order gets no key even when it has an orderId.
  const std::optional<std::string>& key = order.orderChainId ? order.orderChainId : order.orderId;
  if (!key || key->empty()) return std::nullopt;
  return std::string_view(*key);
}

namespace {

// Past this many changes in one list the rows are sorted once afterwards
// instead of being kept in order one change at a time.
constexpr std::size_t kRowUpkeepLimit = 64;

}  // namespace

void OrderMap::merge(const Order& order) { merge_one(order, !rows_stale_); }

void OrderMap::merge_all(std::span<const Order> orders) {
  std::size_t changes = 0;
  for (const Order& order : orders) {
    // Once the view is stale, or this list has made 64 changes, later changes skip the per-change
    // upkeep; one sort in newest_first then replaces many vector inserts.
    const bool keep_rows = !rows_stale_ && changes < kRowUpkeepLimit;
    if (!merge_one(order, keep_rows)) continue;
    if (!keep_rows) rows_stale_ = true;
    ++changes;
  }
}

bool OrderMap::merge_one(const Order& order, bool keep_rows) {
  const std::optional<std::string_view> key = order_key(order);
  if (!key) return false;
  if (const auto found = index_.find(*key); found != index_.end()) {
    const std::size_t entry = found->second;
    Order& stored = entries_[entry];
    // An identical order changes nothing: no revision bump and no change counted.
    if (stored == order) return false;
    const bool moves = order_time_key(stored) != order_time_key(order);
    // The old row is found by the stored time key, so it must be erased before the assignment
    // replaces that key; the view passed in points into stored and is valid until then.
    if (keep_rows && moves) erase_row(entry, order_time_key(stored));
    stored = order;
    if (keep_rows && moves) insert_row(entry);
    entry_revisions_[entry] = ++revision_;
    return true;
  }
  // A new key gets the next index, so entry indices follow first insertion and never change until
  // clear.
  const std::size_t entry = entries_.size();
  index_.emplace(std::string(*key), entry);
  entries_.push_back(order);
  entry_revisions_.push_back(++revision_);
  if (keep_rows) insert_row(entry);
  return true;
}

// Rows are ordered by time key descending, then by entry index ascending.
void OrderMap::insert_row(std::size_t entry) {
  const std::string_view key = order_time_key(entries_[entry]);
  // The predicate holds for rows that belong before the new one (a later time key, or an equal key
  // with a lower index), so rows_ must already be in that order: with keys c, b (entry 2), a,
  // entry 5 with key b goes between b and a.
  const auto at = std::partition_point(rows_.begin(), rows_.end(), [&](std::size_t other) {
    const std::string_view other_key = order_time_key(entries_[other]);
    return key < other_key || (key == other_key && other < entry);
  });
  rows_.insert(at, entry);
}

void OrderMap::erase_row(std::size_t entry, std::string_view old_time_key) {
  const auto at = std::partition_point(rows_.begin(), rows_.end(), [&](std::size_t other) {
    const std::string_view other_key = order_time_key(entries_[other]);
    return old_time_key < other_key || (old_time_key == other_key && other < entry);
  });
  // The first row not before (old key, entry) should be the entry itself.
  if (at != rows_.end() && *at == entry) {
    rows_.erase(at);
  } else {
    rows_stale_ = true;  // not where it belongs: sort afresh
  }
}

void OrderMap::clear() {
  entries_.clear();
  entry_revisions_.clear();
  index_.clear();
  rows_.clear();
  // An empty view is already sorted, so it counts as fresh.
  rows_stale_ = false;
  ++revision_;
  ++generation_;
}

std::span<const std::size_t> OrderMap::newest_first() const {
  if (rows_stale_) {
    // Rebuilding from 0..n-1 and sorting stably keeps equal time keys in ascending index, the same
    // tie order that insert_row keeps.
    rows_.resize(entries_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i] = i;
    std::stable_sort(rows_.begin(), rows_.end(), [this](std::size_t a, std::size_t b) {
      return by_order_time_desc(entries_[a], entries_[b]);
    });
    rows_stale_ = false;
  }
  // The span points into rows_, which the next merge may change.
  return rows_;
}

const Order* OrderMap::find(std::string_view key) const {
  const auto found = index_.find(key);
  // The pointer is into entries_, so a merge that adds an entry may reallocate the vector and
  // leave it dangling.
  return found == index_.end() ? nullptr : &entries_[found->second];
}

std::string_view order_time_key(const Order& order) {
  if (order.transactionTime) return *order.transactionTime;
  if (order.issueTime) return *order.issueTime;
  // Orders with neither time get the empty key, which sorts lowest, so they come last in the
  // newest-first view.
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
  for (const std::size_t entry : map.newest_first()) rows.push_back(map.entries()[entry]);
  return rows;
}

std::int64_t epoch_millis_of(std::int64_t seconds, std::int64_t nanoseconds) {
  // Times before 1970 give 0; otherwise milliseconds are truncated, so 1 s and 1'500'000 ns give
  // 1001.
  if (seconds < 0 || (seconds == 0 && nanoseconds < 0)) return 0;
  return seconds * 1000 + nanoseconds / 1'000'000;
}

std::pair<std::int64_t, std::int64_t> order_history_window_at(std::int64_t now_ms) {
  // 86'400'000 ms is 24 hours: now_ms 100'000'000 gives (13'600'000, 100'000'000).
  return {now_ms - 86'400'000, now_ms};
}

std::pair<std::int64_t, std::int64_t> order_history_window() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  // The reading is split into whole seconds and the nanosecond remainder, the two arguments
  // epoch_millis_of takes.
  const auto whole = duration_cast<seconds>(since_epoch);
  const auto nanos = duration_cast<nanoseconds>(since_epoch - whole);
  return order_history_window_at(epoch_millis_of(whole.count(), nanos.count()));
}

}  // namespace quendrix
