/*
 * Merges snapshot order lists by key into the state's lists. One key-to-row index serves the
 * current list, and one serves each account whose list is held back. Each message therefore
 * overwrites the rows of known keys in place and appends only new ones.
 */
#include "dxtrade/push/snapshot_orders.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "records/order_key.h"

namespace quendrix::dxtrade {

void SnapshotOrders::apply(AppState& state, StateEvent::Orders&& event) {
  // With no current account, the orders go to the list held back for their account, under that
  // list's row bound.
  if (!state.current_account && !event.account_id.empty()) {
    // Indexed only once the store holds a list for the account: one the
    // bound on accounts leaves out needs none.
    state.add_held_back_orders(
        event.account_id, [&](std::vector<Order>& list, std::size_t max_rows) {
          return held_back_[event.account_id].merge(list, std::move(event.orders), max_rows);
        });
  } else if (state.account_matches(event.account_id)) {
    current_.merge(state.orders, std::move(event.orders), std::numeric_limits<std::size_t>::max());
  }
}

void SnapshotOrders::forget() {
  current_ = Index{};
  held_back_.clear();
}

bool SnapshotOrders::Index::merge(std::vector<Order>& list, std::vector<Order>&& orders,
                                  std::size_t max_rows) {
  // A size that differs from the one after the last merge means the list changed elsewhere or is
  // new here, so its keys are indexed again.
  if (list.size() != indexed_size_) rebuild(list);
  bool took_all = true;
  for (Order& order : orders) {
    const std::optional<std::string_view> key = order_key(order);
    if (key) {
      // A new key is given the row that push_back is about to fill, which is the list's current
      // size.
      const auto [entry, added] = at_.try_emplace(std::string(*key), list.size());
      if (!added) {
        list[entry->second] = std::move(order);
        continue;
      }
      // A new key with no room is removed from the index again before its order is skipped.
      if (list.size() >= max_rows) at_.erase(entry);
    }
    if (list.size() >= max_rows) {
      took_all = false;
      continue;
    }
    list.push_back(std::move(order));
  }
  indexed_size_ = list.size();
  return took_all;
}

void SnapshotOrders::Index::rebuild(const std::vector<Order>& list) {
  at_.clear();
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (const auto key = order_key(list[at])) at_.insert_or_assign(std::string(*key), at);
  }
}

}  // namespace quendrix::dxtrade
