#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/order.h"
#include "state/app_state.h"
#include "state/state_event.h"

namespace quendrix::dxtrade {

// The initial snapshot can bring the orders in several ORDERS messages: a
// large book split up, or the book followed by an update of one order. Each
// message adds to the orders held for its account and replaces those with
// the same key, instead of replacing the whole list as a pushed update does
// once the terminal holds the orders; otherwise only the last message's
// orders would reach the terminal. Keys are indexed so that a book of n
// orders in many messages costs O(n).
class SnapshotOrders {
 public:
  // Where the state would put the event's list (the current orders, or the
  // list held back for its account while no account is current), merged.
  void apply(AppState& state, StateEvent::Orders&& event);
  // Accounts and account switches empty or move the lists: indexes go.
  void forget();

 private:
  class Index {
   public:
    // Orders of new keys past `max_rows` are left out: false then.
    bool merge(std::vector<Order>& list, std::vector<Order>&& orders, std::size_t max_rows);

   private:
    void rebuild(const std::vector<Order>& list);

    // The list's size after the last merge: a list changed behind the
    // index's back (or met for the first time) is indexed anew.
    std::size_t indexed_size_ = 0;
    std::unordered_map<std::string, std::size_t> at_;
  };

  Index current_;
  std::unordered_map<std::string, Index> held_back_;
};

}  // namespace quendrix::dxtrade
