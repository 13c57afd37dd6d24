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

WaitingEvents::WaitingEvents(WaitingLimits limits) : limits_(std::move(limits)) {}

std::size_t WaitingEvents::keep(StateEvent event) {
  if (std::holds_alternative<E::PriceUpdate>(event.payload)) {
    keep_quote(std::move(event));
  } else if (std::holds_alternative<E::Instruments>(event.payload)) {
    return keep_instruments(std::move(event));
  } else if (std::holds_alternative<E::ShortLocateDestinations>(event.payload)) {
    fold_topic({Topic::ShortLocate, {}}, std::move(event), true);
  } else if (std::holds_alternative<E::PlatformLink>(event.payload)) {
    fold_topic({Topic::Link, {}}, std::move(event), true);
  } else if (auto* metrics = std::get_if<E::AccountMetrics>(&event.payload)) {
    TopicKey key{Topic::Metrics, metrics->account_id};
    fold_topic(key, std::move(event), false);
  } else if (auto* positions = std::get_if<E::Positions>(&event.payload)) {
    end_instrument_folding();
    TopicKey key{Topic::Positions, positions->account_id};
    fold_topic(key, std::move(event), false);
  } else if (std::holds_alternative<E::Orders>(event.payload)) {
    return keep_orders(std::move(event));
  } else if (!std::holds_alternative<E::Tick>(event.payload)) {  // a Tick says nothing
    keep_in_place(std::move(event));
  }
  return 0;
}

void WaitingEvents::keep_quote(StateEvent event) {
  auto& price = std::get<E::PriceUpdate>(event.payload);
  const TopicKey key{Topic::Quote, price.quote.symbol};
  if (const auto found = lasting_.find(key); found != lasting_.end()) {
    Entry& waiting = *found->second;
    merge_figures(std::get<E::PriceUpdate>(waiting.event.payload).quote, price.quote);
    entries_.splice(entries_.end(), entries_, found->second);
    if (waiting.recency)
      quote_recency_.splice(quote_recency_.end(), quote_recency_, *waiting.recency);
    return;
  }
  const bool may_fold_away = !subscribed(price.quote.symbol);
  fold_topic(key, std::move(event), true);
  if (!may_fold_away) return;
  quote_recency_.push_back(key.second);
  entries_.back().recency = std::prev(quote_recency_.end());
  fold_away_quotes();
}

// The store lets a symbol's quote go once as many newer symbols came as it
// holds, unless it is subscribed: such a waiting quote would change nothing.
void WaitingEvents::fold_away_quotes() {
  if (quote_recency_.size() <= limits_.quote_symbols) return;
  forget_subscribed_quotes();
  while (quote_recency_.size() > limits_.quote_symbols) {
    const auto found = lasting_.find({Topic::Quote, quote_recency_.front()});
    entries_.erase(found->second);
    lasting_.erase(found);
    quote_recency_.pop_front();
  }
}

// Symbols subscribed since they were counted never fold away.
void WaitingEvents::forget_subscribed_quotes() {
  if (!limits_.subscribed || limits_.subscribed->version() == subscriptions_seen_) return;
  subscriptions_seen_ = limits_.subscribed->version();
  for (auto symbol = quote_recency_.begin(); symbol != quote_recency_.end();) {
    if (!limits_.subscribed->contains(*symbol)) {
      ++symbol;
      continue;
    }
    lasting_.find({Topic::Quote, *symbol})->second->recency.reset();
    symbol = quote_recency_.erase(symbol);
  }
}

bool WaitingEvents::subscribed(const std::string& symbol) const {
  return limits_.subscribed && limits_.subscribed->contains(symbol);
}

std::size_t WaitingEvents::keep_instruments(StateEvent event) {
  std::size_t dropped = 0;
  for (Instrument& instrument : std::get<E::Instruments>(event.payload).instruments) {
    if (const auto place = instrument_slots_.find(instrument.symbol);
        place != instrument_slots_.end()) {
      std::get<E::Instruments>(place->second.entry->event.payload).instruments[place->second.slot] =
          std::move(instrument);
      continue;
    }
    if (instruments_ >= limits_.instruments) {
      ++dropped;
      continue;
    }
    if (!folding_instruments_ ||
        (*folding_instruments_)->instruments >= limits_.instruments_per_list) {
      entries_.push_back(Entry{.event = E::Instruments{}});
      folding_instruments_ = std::prev(entries_.end());
    }
    Entry& entry = **folding_instruments_;
    auto& waiting = std::get<E::Instruments>(entry.event.payload).instruments;
    instrument_slots_.emplace(instrument.symbol,
                              InstrumentPlace{*folding_instruments_, waiting.size()});
    waiting.push_back(std::move(instrument));
    ++entry.instruments;
    ++instruments_;
  }
  return dropped;
}

void WaitingEvents::end_instrument_folding() {
  folding_instruments_.reset();
  instrument_slots_.clear();
}

// The list is being handed over: its symbols' later instruments wait after it.
void WaitingEvents::stop_instruments_folding_into(Entries::iterator entry) {
  if (folding_instruments_ == entry) folding_instruments_.reset();
  for (const Instrument& instrument : std::get<E::Instruments>(entry->event.payload).instruments) {
    const auto place = instrument_slots_.find(instrument.symbol);
    if (place != instrument_slots_.end() && place->second.entry == entry)
      instrument_slots_.erase(place);
  }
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

std::size_t WaitingEvents::keep_orders(StateEvent event) {
  auto& list = std::get<E::Orders>(event.payload);
  if (list.orders.empty()) {
    // What it does is empty the list held back for its account.
    TopicKey key{Topic::NoOrders, list.account_id};
    fold_topic(key, std::move(event), false);
    return 0;
  }
  const std::size_t left_out = leave_out_unnamed_orders(list.orders);
  if (list.orders.empty()) return left_out;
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
  return left_out;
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

// Orders without a key can never be folded: they wait while their bound
// has room. Returns how many were left out.
std::size_t WaitingEvents::leave_out_unnamed_orders(std::vector<Order>& orders) {
  // A single list larger than the bound still waits whole, alone.
  std::size_t room = orders.size();
  if (unnamed_records_ > 0) {
    const std::size_t most = limits_.unnamed_orders;
    room = most > unnamed_records_ ? most - unnamed_records_ : 0;
  }
  std::size_t left_out = 0;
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
  return left_out;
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

// Account lists and switches and the session's refusal are never dropped:
// the screen must follow every account change, and the refusal ends the
// session with its reason.
void WaitingEvents::keep_in_place(StateEvent event) {
  const bool account_change = changes_account(event);
  if (account_change && last_account_change_ && repeats(event, (*last_account_change_)->event)) {
    return;
  }
  entries_.push_back(Entry{.event = std::move(event)});
  if (account_change) {
    end_account_folding();
    last_account_change_ = std::prev(entries_.end());
  }
}

// What waits before an account change stays before it.
void WaitingEvents::end_account_folding() {
  account_bound_.clear();
  orders_.clear();
  end_instrument_folding();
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
  if (entry->instruments > 0) stop_instruments_folding_into(entry);
  if (entry->recency) {
    quote_recency_.erase(*entry->recency);
    entry->recency.reset();
  }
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
  instruments_ -= front->instruments;
  entries_.pop_front();
}

}  // namespace quendrix::dxtrade
