/*
 * Queues order ids and ready Orders events in arrival order; a set of queued ids keeps each id in
 * the queue at most once.
 */
#include "ibkr/stream/waiting_order_events.h"

#include <utility>

namespace quendrix::ibkr {

void WaitingOrderEvents::add_order(std::int32_t order_id) {
  // A repeated id keeps its first place in the queue.
  if (waiting_ids_.insert(order_id).second) entries_.emplace_back(order_id);
}

void WaitingOrderEvents::add_event(StateEvent::Orders event) {
  entries_.emplace_back(std::move(event));
}

std::optional<WaitingOrderEvents::Entry> WaitingOrderEvents::take_oldest() {
  if (entries_.empty()) return std::nullopt;
  Entry entry = std::move(entries_.front());
  entries_.pop_front();
  // Freed from the set, so a later `add_order` queues the id again.
  if (const auto* id = std::get_if<std::int32_t>(&entry)) waiting_ids_.erase(*id);
  return entry;
}

void WaitingOrderEvents::put_back(Entry entry) {
  if (const auto* id = std::get_if<std::int32_t>(&entry)) {
    // An id re-added while out is already queued; putting it back too would queue it twice.
    if (!waiting_ids_.insert(*id).second) return;  // added again meanwhile
  }
  // Goes back to the front so it keeps its turn.
  entries_.push_front(std::move(entry));
}

}  // namespace quendrix::ibkr
