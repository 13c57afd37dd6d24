/*
 * Works out realized P&L by matching closing orders against opening fills first in first out, one
 * instrument at a time. closing_order_pnl is the whole computation over a list of rows.
 * RealizedPnl files each order-map entry under its instrument's Book and marks changed books
 * stale. It then reruns closing_order_pnl on the rows of each stale book only. update must see
 * every change through take_changed_entries, and a new map generation drops all state.
 */
#include "app/orders/realized_pnl.h"

#include <algorithm>
#include <cmath>

namespace quendrix {
namespace {

// Below this an opening fill counts as used up.
constexpr double kFillEpsilon = 0.0001;

// Only the first leg's position effect counts, and an order with no legs is neither opening nor
// closing.
bool first_leg_effect_is(const Order& order, std::string_view effect) {
  return order.legs && !order.legs->empty() && order.legs->front().positionEffect == effect;
}

// Orders that take part in the matching: finished, opening or closing by
// their first leg, on a named instrument.
bool takes_part(const Order& order) {
  if (!is_done_status(order.status) || !order.instrument || order.instrument->empty()) return false;
  return first_leg_effect_is(order, "OPENING") || first_leg_effect_is(order, "CLOSING");
}

// Oldest first, equal times in the order they became known: the orders
// table (newest first, equal times the last known first) reversed, without
// sorting every frame twice; rows in another order are sorted so.
std::vector<const Order*> oldest_first_of(std::span<const Order* const> rows) {
  auto desc = [](const Order* a, const Order* b) { return by_order_time_desc(*a, *b); };
  std::vector<const Order*> out(rows.rbegin(), rows.rend());
  // Reversing is enough when the rows are in the table's order. Otherwise the reversed rows are
  // stably sorted, e.g. times t3,t1,t2 reverse to t2,t1,t3 and sort to t1,t2,t3.
  if (!std::is_sorted(rows.begin(), rows.end(), desc)) {
    std::stable_sort(out.begin(), out.end(),
                     [](const Order* a, const Order* b) { return by_order_time_asc(*a, *b); });
  }
  return out;
}

}  // namespace

PnlMap closing_order_pnl(std::span<const Order* const> rows) {
  std::vector<const Order*> oldest_first = oldest_first_of(rows);

  struct Fill {
    double price;
    double quantity;
  };
  struct Queue {
    std::vector<Fill> fills;
    std::size_t head = 0;  // fills before it are used up
  };
  // The first pass queues each instrument's opening fills oldest first. The map's keys view into
  // the orders' own instrument strings.
  std::unordered_map<std::string_view, Queue> queues;
  for (const Order* order : oldest_first) {
    if (!first_leg_effect_is(*order, "OPENING") || !is_done_status(order->status)) continue;
    if (!order->averagePrice || !order->filledQuantity) continue;
    const double filled = *order->filledQuantity;
    // A NaN or zero fill adds nothing; a negative quantity is queued by its size.
    if (std::isnan(filled) || filled == 0) continue;
    if (!order->instrument || order->instrument->empty()) continue;
    queues[*order->instrument].fills.push_back(Fill{*order->averagePrice, std::abs(filled)});
  }

  PnlMap pnl;
  for (const Order* order : oldest_first) {
    if (!first_leg_effect_is(*order, "CLOSING") || !is_done_status(order->status)) continue;
    if (!order->averagePrice) continue;
    double remaining = std::abs(order->filledQuantity.value_or(0));
    // A missing filled quantity counts as zero and is skipped, as is a NaN one, since NaN > 0 is
    // false.
    if (!(remaining > 0)) continue;
    const std::optional<std::string_view> key = order_key(*order);
    if (!key || key->empty()) continue;
    const auto queue = queues.find(order->instrument.value_or(""));
    // A closing order on an instrument with no opening fills gets no entry.
    if (queue == queues.end()) continue;
    const double close = *order->averagePrice;
    // Closing with a buy covers a short, so the gain is open minus close. A short opened at 10 and
    // bought back at 8 for 5 gives (10-8)*5 = 10; a long opened at 10 and sold at 12 for 3 gives
    // 6.
    const bool covers_short = order->side == "BUY";
    double total = 0;
    Queue& q = queue->second;
    // Each turn uses up a fill or the remainder (an infinite pair ends as NaN).
    while (remaining > 0 && q.head < q.fills.size()) {
      Fill& fill = q.fills[q.head];
      // Fills 2@10 and 3@11 against a sell of 4 at 12: the first turn gives (12-10)*2 = 4 and
      // moves the head, the second gives (12-11)*2 = 2, total 6, leaving 1@11 for later closes.
      const double matched = std::min(remaining, fill.quantity);
      total += (covers_short ? fill.price - close : close - fill.price) * matched;
      fill.quantity -= matched;
      remaining -= matched;
      // Without the epsilon, a rounding remainder would keep the head on a fill that is in effect
      // used up.
      if (fill.quantity < kFillEpsilon) ++q.head;
    }
    // A close whose queue is already used up still records 0. A later order with the same key
    // overwrites the earlier one.
    pnl.insert_or_assign(*key, total);
  }
  return pnl;
}

// The result's keys view into `rows`, so it must not outlive them.
PnlMap closing_order_pnl(const std::vector<Order>& rows) {
  std::vector<const Order*> pointers;
  pointers.reserve(rows.size());
  for (const Order& order : rows) pointers.push_back(&order);
  return closing_order_pnl(pointers);
}

void RealizedPnl::update(OrderMap& map) {
  // Entry indices from another generation name other orders, so every book and figure is dropped.
  if (map.generation() != generation_) reset();
  generation_ = map.generation();
  const std::vector<std::size_t> changed = map.take_changed_entries();
  if (changed.empty()) return;
  // New entries start in no book and with no P&L.
  filed_in_.resize(map.size(), nullptr);
  pnl_.resize(map.size());
  for (const std::size_t entry : changed) refile(map, entry);
  // Recomputing after all refiles computes a book touched by several entries only once.
  for (Book* book : stale_) recompute(map, *book);
  stale_.clear();
}

std::optional<double> RealizedPnl::of(std::size_t entry) const {
  return entry < pnl_.size() ? pnl_[entry] : std::nullopt;
}

// Books, filed_in_ and stale_ are dropped together, so no stored Book pointer outlives its book.
void RealizedPnl::reset() { *this = RealizedPnl{}; }

void RealizedPnl::refile(const OrderMap& map, std::size_t entry) {
  const Order& order = map.entries()[entry];
  Book* now = nullptr;
  if (takes_part(order)) {
    auto found = books_.find(*order.instrument);
    // Books are never removed here, even when emptied, so the pointers in filed_in_ and stale_
    // stay valid.
    if (found == books_.end()) found = books_.emplace(*order.instrument, Book{}).first;
    now = &found->second;
  }
  Book* before = filed_in_[entry];
  // An entry changes book when its instrument or status changes. The book it leaves must be
  // recomputed as well.
  if (before != now) {
    if (before != nullptr) {
      std::erase(before->entries, entry);
      mark_stale(*before);
    }
    if (now != nullptr) now->entries.push_back(entry);
    filed_in_[entry] = now;
  }
  // The entry's own book is recomputed even when it stays, since the order's fields changed.
  if (now != nullptr) mark_stale(*now);
  // Entries in no book keep no figure; recompute sets one for the entries of a stale book.
  pnl_[entry].reset();
}

void RealizedPnl::mark_stale(Book& book) {
  // The flag keeps a book in stale_ only once.
  if (book.stale) return;
  book.stale = true;
  stale_.push_back(&book);
}

void RealizedPnl::recompute(const OrderMap& map, Book& book) {
  book.stale = false;
  const std::deque<Order>& entries = map.entries();
  // The book's orders in the table's own order, so that equal times tie as they do there.
  std::sort(book.entries.begin(), book.entries.end(), [&](std::size_t a, std::size_t b) {
    const std::string_view ka = order_time_key(entries[a]);
    const std::string_view kb = order_time_key(entries[b]);
    // Newest first, and for equal times the larger entry first. Entries 3 and 7 at one time sort
    // 7,3, so oldest_first_of's reversal gives 3,7 and skips its sort.
    return kb < ka || (ka == kb && a > b);
  });
  std::vector<const Order*> rows;
  rows.reserve(book.entries.size());
  for (const std::size_t entry : book.entries) rows.push_back(&entries[entry]);
  const PnlMap pnl = closing_order_pnl(rows);
  for (const std::size_t entry : book.entries) {
    // A keyless order looks up the empty text, which closing_order_pnl never stores.
    const auto found = pnl.find(order_key(entries[entry]).value_or(""));
    pnl_[entry] = found == pnl.end() ? std::nullopt : std::optional<double>(found->second);
  }
}

}  // namespace quendrix
