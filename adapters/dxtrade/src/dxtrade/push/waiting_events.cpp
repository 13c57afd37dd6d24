#include "dxtrade/push/waiting_events.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "records/order_key.h"

namespace quendrix::dxtrade {
namespace {

using E = StateEvent;

// The records an event that names nothing to fold by holds: its list's
// length, and at least one.
std::size_t unnamed_records_of(const StateEvent& event) {
  std::size_t held = 1;
  if (const auto* accounts = std::get_if<E::Accounts>(&event.payload)) {
    held = accounts->accounts.size();
  } else if (const auto* instruments = std::get_if<E::Instruments>(&event.payload)) {
    held = instruments->instruments.size();
  }
  return std::max<std::size_t>(held, 1);
}

bool changes_account(const StateEvent& event) {
  return std::holds_alternative<E::Accounts>(event.payload) ||
         std::holds_alternative<E::AccountSwitched>(event.payload);
}

// An account list that names a current account changes nothing when it
// follows its equal with no account change between.
bool repeats(const StateEvent& event, const StateEvent& last_change) {
  const auto* accounts = std::get_if<E::Accounts>(&event.payload);
  const auto* last = std::get_if<E::Accounts>(&last_change.payload);
  return accounts && last && accounts->current && accounts->current == last->current &&
         accounts->accounts == last->accounts;
}

}  // namespace

template <class A, class B>
std::size_t WaitingEvents::PairHash::operator()(const std::pair<A, B>& key) const {
  const std::size_t first = std::hash<A>{}(key.first);
  return first ^ (std::hash<B>{}(key.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

WaitingEvents::WaitingEvents(std::size_t most_unnamed_records)
    : most_unnamed_records_(most_unnamed_records) {}

bool WaitingEvents::keep(StateEvent event, std::size_t& left_out) {
  if (auto* price = std::get_if<E::PriceUpdate>(&event.payload)) {
    const TopicKey key{Topic::Quote, price->quote.symbol};
    if (const auto found = lasting_.find(key); found != lasting_.end()) {
      Quote& waiting = std::get<E::PriceUpdate>(found->second->event.payload).quote;
      merge_figures(waiting, price->quote);
      entries_.splice(entries_.end(), entries_, found->second);
      return true;
    }
    fold_topic(key, std::move(event), true);
  } else if (std::holds_alternative<E::ShortLocateDestinations>(event.payload)) {
    fold_topic({Topic::ShortLocate, {}}, std::move(event), true);
  } else if (std::holds_alternative<E::PlatformLink>(event.payload)) {
    fold_topic({Topic::Link, {}}, std::move(event), true);
  } else if (auto* metrics = std::get_if<E::AccountMetrics>(&event.payload)) {
    TopicKey key{Topic::Metrics, metrics->account_id};
    fold_topic(key, std::move(event), false);
  } else if (auto* positions = std::get_if<E::Positions>(&event.payload)) {
    TopicKey key{Topic::Positions, positions->account_id};
    fold_topic(key, std::move(event), false);
  } else if (std::holds_alternative<E::Orders>(event.payload)) {
    keep_orders(std::move(event), left_out);
  } else if (!std::holds_alternative<E::Tick>(event.payload)) {  // a Tick says nothing
    return keep_unnamed(std::move(event));
  }
  return true;
}

// The event takes the place of the waiting one of its key at the end, or
// waits there under it.
void WaitingEvents::fold_topic(const TopicKey& key, StateEvent event, bool lasting) {
  auto& folding = lasting ? lasting_ : account_bound_;
  if (const auto found = folding.find(key); found != folding.end()) {
    found->second->event = std::move(event);
    entries_.splice(entries_.end(), entries_, found->second);
    return;
  }
  entries_.push_back(Entry{.event = std::move(event), .topic = key, .lasting = lasting});
  folding.emplace(key, std::prev(entries_.end()));
}

void WaitingEvents::keep_orders(StateEvent event, std::size_t& left_out) {
  auto& list = std::get<E::Orders>(event.payload);
  if (list.orders.empty()) {
    // What it does is empty the list held back for its account.
    TopicKey key{Topic::NoOrders, list.account_id};
    fold_topic(key, std::move(event), false);
    return;
  }
  leave_out_unnamed_orders(list.orders, left_out);
  if (list.orders.empty()) return;
  fold_repeated_orders(list.orders);
  const std::string account = list.account_id;
  const std::size_t count = list.orders.size();
  entries_.push_back(Entry{.event = std::move(event),
                           .superseded = std::vector<bool>(count, false),
                           .live_orders = count});
  const auto added = std::prev(entries_.end());
  const auto& orders = std::get<E::Orders>(added->event.payload).orders;
  for (std::size_t slot = 0; slot < count; ++slot) {
    const auto key = order_key(orders[slot]);
    if (!key) {
      ++added->unnamed_records;
      continue;
    }
    auto [place, fresh] = orders_.try_emplace(OrderKey{account, std::string(*key)});
    if (!fresh) supersede(place->second);
    place->second = OrderPlace{added, slot};
  }
  unnamed_records_ += added->unnamed_records;
}

// An order listed twice shows at its first place with its last state, as
// merging the list in order leaves it.
void WaitingEvents::fold_repeated_orders(std::vector<Order>& orders) {
  // Each order's first place, and the place of its last state.
  std::unordered_map<std::string_view, std::size_t> first_places;
  std::vector<std::size_t> last_state(orders.size());
  std::vector<bool> repeated(orders.size(), false);
  bool any = false;
  for (std::size_t slot = 0; slot < orders.size(); ++slot) {
    last_state[slot] = slot;
    const auto key = order_key(orders[slot]);
    if (!key) continue;
    const auto [first, fresh] = first_places.try_emplace(*key, slot);
    if (fresh) continue;
    last_state[first->second] = slot;
    repeated[slot] = any = true;
  }
  if (!any) return;
  std::vector<Order> folded;
  folded.reserve(orders.size());
  for (std::size_t slot = 0; slot < orders.size(); ++slot) {
    if (!repeated[slot]) folded.push_back(std::move(orders[last_state[slot]]));
  }
  orders = std::move(folded);
}

// Orders without a key can never be folded: they wait while the bound has
// room, as unnamed records do.
void WaitingEvents::leave_out_unnamed_orders(std::vector<Order>& orders, std::size_t& left_out) {
  // A single list larger than the bound still waits whole, alone.
  std::size_t room = orders.size();
  if (unnamed_records_ > 0) {
    room = most_unnamed_records_ > unnamed_records_ ? most_unnamed_records_ - unnamed_records_ : 0;
  }
  const auto end = std::remove_if(orders.begin(), orders.end(), [&](const Order& order) {
    if (order_key(order)) return false;
    if (room > 0) {
      --room;
      return false;
    }
    ++left_out;
    return true;
  });
  orders.erase(end, orders.end());
}

void WaitingEvents::supersede(const OrderPlace& place) {
  Entry& entry = *place.entry;
  entry.superseded[place.slot] = true;
  if (--entry.live_orders == 0) {
    unnamed_records_ -= entry.unnamed_records;
    entries_.erase(place.entry);
  } else if (entry.live_orders < entry.superseded.size() / 2) {
    compact(place.entry);  // its superseded orders would hold more than it does
  }
}

// Takes the superseded orders out of a list, moving the places of the rest.
void WaitingEvents::compact(Entries::iterator entry) {
  auto& list = std::get<E::Orders>(entry->event.payload);
  std::vector<Order> live;
  live.reserve(entry->live_orders);
  for (std::size_t slot = 0; slot < list.orders.size(); ++slot) {
    if (entry->superseded[slot]) continue;
    if (const auto key = order_key(list.orders[slot])) {
      const auto place = orders_.find(OrderKey{list.account_id, std::string(*key)});
      if (place != orders_.end() && place->second.entry == entry) place->second.slot = live.size();
    }
    live.push_back(std::move(list.orders[slot]));
  }
  list.orders = std::move(live);
  entry->superseded.assign(list.orders.size(), false);
}

bool WaitingEvents::keep_unnamed(StateEvent event) {
  const bool account_change = changes_account(event);
  if (account_change && last_account_change_ && repeats(event, (*last_account_change_)->event)) {
    return true;
  }
  const std::size_t records = unnamed_records_of(event);
  if (!has_room_for(records)) return false;
  entries_.push_back(Entry{.event = std::move(event), .unnamed_records = records});
  unnamed_records_ += records;
  if (account_change) {
    end_account_folding();
    last_account_change_ = std::prev(entries_.end());
  }
  return true;
}

// What waits before an account change stays before it.
void WaitingEvents::end_account_folding() {
  account_bound_.clear();
  orders_.clear();
}

// A single event larger than the bound still waits alone.
bool WaitingEvents::has_room_for(std::size_t records) const {
  return unnamed_records_ == 0 || unnamed_records_ + records <= most_unnamed_records_;
}

StateEvent& WaitingEvents::oldest() {
  const auto front = entries_.begin();
  if (front->folding) stop_folding_into(front);
  return front->event;
}

void WaitingEvents::stop_folding_into(Entries::iterator entry) {
  entry->folding = false;
  if (entry->topic) {
    // After an account change the key may name a later entry.
    auto& folding = entry->lasting ? lasting_ : account_bound_;
    const auto found = folding.find(*entry->topic);
    if (found != folding.end() && found->second == entry) folding.erase(found);
  }
  if (last_account_change_ == entry) last_account_change_.reset();
  auto* list = std::get_if<E::Orders>(&entry->event.payload);
  if (list == nullptr || entry->superseded.empty()) return;
  if (entry->live_orders < entry->superseded.size()) compact(entry);
  for (const Order& order : list->orders) {
    const auto key = order_key(order);
    if (!key) continue;
    const auto place = orders_.find(OrderKey{list->account_id, std::string(*key)});
    if (place != orders_.end() && place->second.entry == entry) orders_.erase(place);
  }
  entry->superseded.clear();
}

void WaitingEvents::drop_oldest() {
  const auto front = entries_.begin();
  if (front->folding) stop_folding_into(front);
  unnamed_records_ -= front->unnamed_records;
  entries_.pop_front();
}

}  // namespace quendrix::dxtrade
