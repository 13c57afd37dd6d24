/*
 * Tests QuoteBook, the quote store held as AppState::quotes and fed by PriceUpdate events. An
 * update merges into the stored quote and makes that symbol the most recent. Once unkept symbols
 * pass the bound, the least recently updated ones are dropped. Symbols passed to keep do not count
 * against the bound and are not dropped, even when kept before their first quote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/quote_book.h"

namespace quendrix {
namespace {

std::string symbol(int i) { return "SYM" + std::to_string(i); }

TEST(QuoteBook, PastTheBoundTheLeastRecentGoButKeptSymbolsStay) {
  constexpr int kOver = 7;
  // kOver symbols beyond the bound, so exactly the first kOver pushed should be dropped.
  constexpr int kPushed = static_cast<int>(QuoteBook::kMaxSymbols) + kOver;
  AppState state;
  // Subscribed and quoted before the flood: the oldest update of all.
  state.quotes.keep("KEPT");
  // KEPT's update is older than every pushed symbol, so without keep it would be the first
  // dropped.
  state.apply(StateEvent::PriceUpdate{Quote{.bid = 1.0, .symbol = "KEPT"}});
  // Kept before its first quote arrives.
  state.quotes.keep("LATE");
  for (int i = 0; i < kPushed; ++i) {
    state.apply(
        StateEvent::PriceUpdate{Quote{.last = static_cast<double>(i), .symbol = symbol(i)}});
    if (i == kPushed / 2) state.apply(StateEvent::PriceUpdate{Quote{.ask = 2.0, .symbol = "LATE"}});
  }

  // The bound holds kMaxSymbols unkept symbols, and the two kept ones sit on top of it.
  EXPECT_EQ(state.quotes.size(), QuoteBook::kMaxSymbols + 2);
  ASSERT_NE(state.quotes.find("KEPT"), nullptr);
  EXPECT_EQ(state.quotes.find("KEPT")->bid, 1.0);
  ASSERT_NE(state.quotes.find("LATE"), nullptr);
  for (int i = 0; i < kOver; ++i) EXPECT_EQ(state.quotes.find(symbol(i)), nullptr) << symbol(i);
  // Sampling every 9973rd survivor checks stored values without looking up all of them.
  for (int i = kOver; i < kPushed; i += 9973) {
    ASSERT_NE(state.quotes.find(symbol(i)), nullptr) << symbol(i);
    EXPECT_EQ(state.quotes.find(symbol(i))->last, static_cast<double>(i));
  }
  ASSERT_NE(state.quotes.find(symbol(kPushed - 1)), nullptr);
}

// Steps on a book of three: "+X" an update of X, "kX" keeps X.
TEST(QuoteBook, RecencyIsTheLastUpdate) {
  const struct {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> held;
    std::vector<std::string> gone;
  } cases[] = {
      {"the first update goes first", {"+A", "+B", "+C", "+D"}, {"B", "C", "D"}, {"A"}},
      {"an update makes it the newest", {"+A", "+B", "+C", "+A", "+D"}, {"A", "C", "D"}, {"B"}},
      {"kept after its quote", {"+A", "+B", "+C", "kA", "+D", "+E"}, {"A", "C", "D", "E"}, {"B"}},
      {"kept symbols leave room",
       {"kA", "kB", "+A", "+B", "+C", "+D", "+E"},
       {"A", "B", "C", "D", "E"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the case where A is kept after its quote, +D leaves B, C and D unkept at the bound, then
    // +E drops B, the oldest unkept.
    QuoteBook book(3);
    for (const std::string& step : c.steps) {
      if (step[0] == 'k')
        book.keep(step.substr(1));
      else
        book.update(Quote{.bid = 1.0, .symbol = step.substr(1)});
    }
    for (const std::string& s : c.held) EXPECT_NE(book.find(s), nullptr) << s;
    for (const std::string& s : c.gone) EXPECT_EQ(book.find(s), nullptr) << s;
  }
}

TEST(QuoteBook, UpdatesMergeFigures) {
  QuoteBook book;
  book.update(Quote{.bid = 1.0, .last = 1.5, .symbol = "A"});
  book.update(Quote{.ask = 2.0, .time = 42, .symbol = "A"});
  // An update overwrites only the figures it carries, so bid moves to 1.1 while ask, last and time
  // stay from the earlier updates.
  book.update(Quote{.bid = 1.1, .symbol = "A"});
  ASSERT_NE(book.find("A"), nullptr);
  EXPECT_EQ(*book.find("A"),
            (Quote{.bid = 1.1, .ask = 2.0, .last = 1.5, .time = 42, .symbol = "A"}));
}

// A copy indexes its own quotes: it goes on dropping and finding after the
// original is gone.
TEST(QuoteBook, CopyStandsOnItsOwn) {
  QuoteBook copy(2);
  {
    QuoteBook original(2);
    original.keep("K");
    original.update(Quote{.bid = 1.0, .symbol = "K"});
    original.update(Quote{.bid = 2.0, .symbol = "A"});
    original.update(Quote{.bid = 3.0, .symbol = "B"});
    copy = original;
    EXPECT_EQ(copy, original);
  }
  // C pushes the unkept count past two, so A, the oldest unkept, goes while K stays, leaving three
  // entries.
  copy.update(Quote{.bid = 4.0, .symbol = "C"});
  EXPECT_EQ(copy.find("A"), nullptr);
  ASSERT_NE(copy.find("B"), nullptr);
  EXPECT_EQ(copy.find("B")->bid, 3.0);
  ASSERT_NE(copy.find("K"), nullptr);
  EXPECT_EQ(copy.size(), 3u);
}

}  // namespace
}  // namespace quendrix
