#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_set>
#include <variant>

#include "state/state_event.h"

namespace quendrix::ibkr {

// What the order-update loop could not hand over yet, oldest first: an order
// whose update waits, by TWS id, or an event already made (a rejection of an
// order placed here). An order waits once however many updates it gets
// meanwhile: its event is made from the newest when it is its turn, so a storm
// of updates to a few orders holds one entry per order here.
class WaitingOrderEvents {
 public:
  using Entry = std::variant<std::int32_t, StateEvent::Orders>;

  // Adds the order to the end unless it already waits.
  void add_order(std::int32_t order_id);
  void add_event(StateEvent::Orders event);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The oldest entry, taken out; nothing when none waits.
  std::optional<Entry> take_oldest();
  // Puts an entry taken out back at the front, as if never taken.
  void put_back(Entry entry);

 private:
  std::deque<Entry> entries_;
  std::unordered_set<std::int32_t> waiting_ids_;
};

}  // namespace quendrix::ibkr
