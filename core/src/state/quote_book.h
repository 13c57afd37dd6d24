#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "records/quote.h"

namespace quendrix {

// The latest quote of each symbol. A platform may push quotes for any number
// of symbols, so at most `max_symbols` are held: past that the least recently
// updated goes first. Kept symbols (those subscribed or shown) never go and
// do not count towards the bound. Every call costs the same however many
// symbols are held.
class QuoteBook {
 public:
  static constexpr std::size_t kMaxSymbols = 100'000;

  QuoteBook() = default;
  explicit QuoteBook(std::size_t max_symbols) : max_symbols_(max_symbols) {}
  QuoteBook(const QuoteBook& other);
  QuoteBook& operator=(const QuoteBook& other);
  QuoteBook(QuoteBook&&) noexcept = default;
  QuoteBook& operator=(QuoteBook&&) noexcept = default;

  // Overwrites the figures the update holds in its symbol's quote, which
  // becomes the most recently updated.
  void update(Quote update);
  // The symbol's quote stays from now on, whether it has one yet or not.
  void keep(const std::string& symbol);

  const Quote* find(std::string_view symbol) const;
  std::size_t size() const { return slots_.size(); }
  void clear();

  // Same symbols with the same figures, kept alike; recency is not compared.
  friend bool operator==(const QuoteBook& a, const QuoteBook& b);

 private:
  using Quotes = std::list<Quote>;
  struct Slot {
    Quotes::iterator at;
    bool kept = false;
  };

  void insert_copies_of(const QuoteBook& other);
  void drop_least_recent();

  std::size_t max_symbols_ = kMaxSymbols;
  // Oldest update first; only these may be dropped.
  Quotes recent_;
  Quotes kept_;
  std::unordered_set<std::string> kept_symbols_;
  // Keys view the symbol inside each list node, which never moves.
  std::unordered_map<std::string_view, Slot> slots_;
};

}  // namespace quendrix
