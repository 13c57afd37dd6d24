/*
 * Holds each quote in one of two lists: recent_ in update order with the oldest at the front, or
 * kept_. slots_ maps each symbol to its node and list. Quotes move between and within lists only
 * by splice, which leaves nodes and iterators in place, so slots_ never needs rewriting after a
 * move.
 */
#include "state/quote_book.h"

#include <utility>

namespace quendrix {

QuoteBook::QuoteBook(const QuoteBook& other) : max_symbols_(other.max_symbols_) {
  insert_copies_of(other);
}

QuoteBook& QuoteBook::operator=(const QuoteBook& other) {
  if (this == &other) return *this;
  clear();
  max_symbols_ = other.max_symbols_;
  insert_copies_of(other);
  return *this;
}

// Rebuilds slots_ against this book's own nodes, since the other book's keys view the other book's
// lists; recent_ is copied front to back so recency survives the copy.
void QuoteBook::insert_copies_of(const QuoteBook& other) {
  kept_symbols_ = other.kept_symbols_;
  for (const Quote& quote : other.kept_) {
    kept_.push_back(quote);
    slots_.emplace(kept_.back().symbol, Slot{std::prev(kept_.end()), true});
  }
  for (const Quote& quote : other.recent_) {
    recent_.push_back(quote);
    slots_.emplace(recent_.back().symbol, Slot{std::prev(recent_.end()), false});
  }
}

void QuoteBook::update(Quote update) {
  auto found = slots_.find(update.symbol);
  if (found == slots_.end()) {
    const bool kept = kept_symbols_.contains(update.symbol);
    Quotes& list = kept ? kept_ : recent_;
    list.push_back(Quote{.symbol = std::move(update.symbol)});
    // The key must view the node's symbol, because update.symbol was moved from.
    found = slots_.emplace(list.back().symbol, Slot{std::prev(list.end()), kept}).first;
  } else if (!found->second.kept) {
    recent_.splice(recent_.end(), recent_, found->second.at);
  }
  merge_figures(*found->second.at, update);
  // Eviction runs after the merge: with max_symbols_ 2 and recent A, B, an update to a new C
  // leaves B, C.
  drop_least_recent();
}

void QuoteBook::keep(const std::string& symbol) {
  kept_symbols_.insert(symbol);
  const auto found = slots_.find(symbol);
  if (found == slots_.end() || found->second.kept) return;
  kept_.splice(kept_.end(), recent_, found->second.at);
  found->second.kept = true;
}

void QuoteBook::drop_least_recent() {
  while (recent_.size() > max_symbols_) {
    // The slot goes before the node whose symbol its key views.
    slots_.erase(recent_.front().symbol);
    recent_.pop_front();
  }
}

const Quote* QuoteBook::find(std::string_view symbol) const {
  const auto found = slots_.find(symbol);
  return found == slots_.end() ? nullptr : &*found->second.at;
}

void QuoteBook::clear() {
  slots_.clear();
  recent_.clear();
  kept_.clear();
  kept_symbols_.clear();
}

bool operator==(const QuoteBook& a, const QuoteBook& b) {
  if (a.slots_.size() != b.slots_.size() || a.kept_symbols_ != b.kept_symbols_) return false;
  for (const auto& [symbol, slot] : a.slots_) {
    const auto other = b.slots_.find(symbol);
    if (other == b.slots_.end() || *other->second.at != *slot.at) return false;
  }
  return true;
}

}  // namespace quendrix
