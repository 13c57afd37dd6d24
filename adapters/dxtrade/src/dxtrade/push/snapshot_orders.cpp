#include "dxtrade/push/snapshot_orders.h"

#include <optional>
#include <string_view>
#include <utility>

#include "records/order_key.h"

namespace quendrix::dxtrade {

void SnapshotOrders::apply(AppState& state, StateEvent::Orders&& event) {
  if (!state.current_account && !event.account_id.empty()) {
    held_back_[event.account_id].merge(state.buffered_orders[event.account_id],
                                       std::move(event.orders));
  } else if (state.account_matches(event.account_id)) {
    current_.merge(state.orders, std::move(event.orders));
  }
}

void SnapshotOrders::forget() {
  current_ = Index{};
  held_back_.clear();
}

void SnapshotOrders::Index::merge(std::vector<Order>& list, std::vector<Order>&& orders) {
  if (list.size() != indexed_size_) rebuild(list);
  for (Order& order : orders) {
    const std::optional<std::string_view> key = order_key(order);
    if (key) {
      const auto [entry, added] = at_.try_emplace(std::string(*key), list.size());
      if (!added) {
        list[entry->second] = std::move(order);
        continue;
      }
    }
    list.push_back(std::move(order));
  }
  indexed_size_ = list.size();
}

void SnapshotOrders::Index::rebuild(const std::vector<Order>& list) {
  at_.clear();
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (const auto key = order_key(list[at])) at_.insert_or_assign(std::string(*key), at);
  }
}

}  // namespace quendrix::dxtrade
