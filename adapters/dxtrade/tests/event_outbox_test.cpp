/*
 * Tests EventOutbox, which stands between decoded pushes and a bounded channel to the terminal.
 * send puts an event into the channel or holds it back, and held-back events fold together by what
 * they are about. offer, called after the terminal takes one, moves the next waiting event in.
 * Helpers build StateEvents and describe them as short text, and hand_over drives one outbox
 * against a one-place channel. The cases cover folding, the bounds on what waits, the
 * quoted-symbol limit with subscriptions, and a randomized check that a terminal fed the folded
 * stream ends where one fed every push ends.
 */
#include "dxtrade/push/event_outbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "records/order_key.h"
#include "state/app_state.h"

namespace quendrix::dxtrade {
namespace {

using E = StateEvent;

// Figures left empty stay absent, which the merge cases rely on: a later quote carrying only ask
// keeps the bid that waited before it.
E price(std::string symbol, std::optional<double> bid, std::optional<double> ask = {},
        std::optional<double> last = {}) {
  return E::PriceUpdate{Quote{.bid = bid, .ask = ask, .last = last, .symbol = std::move(symbol)}};
}

// Only equity is set, so a folded metrics event shows which push it came from.
E metrics(std::string account, double equity) {
  AccountMetrics figures;
  figures.equity = equity;
  return E::AccountMetrics{figures, std::move(account)};
}

Order order(std::string id, std::string status) {
  Order made;
  made.orderId = std::move(id);
  made.status = std::move(status);
  return made;
}

// Orders "k1:W" (orderId k1, status W); a bare "W" has no id.
E orders(std::string account, const std::vector<std::string>& states) {
  E::Orders event{std::move(account), {}};
  for (const std::string& state : states) {
    const auto colon = state.find(':');
    if (colon == std::string::npos) {
      // Orders without an id are the ones the unnamed_orders bound counts.
      event.orders.push_back(Order{.status = state});
    } else {
      event.orders.push_back(order(state.substr(0, colon), state.substr(colon + 1)));
    }
  }
  return event;
}

E positions(std::string account, double quantity) {
  return E::Positions{std::move(account), {Position{.quantity = quantity}}};
}

// Instruments "A:1" (symbol A, id 1).
E instruments(const std::vector<std::string>& listed) {
  E::Instruments event;
  for (const std::string& each : listed) {
    const auto colon = each.find(':');
    event.instruments.push_back(
        Instrument{.id = each.substr(colon + 1), .symbol = each.substr(0, colon)});
  }
  return event;
}

AccountInfo account(std::string id) { return AccountInfo{.id = std::move(id)}; }

// Always lists X and Y; only the current account varies, and describe prints a dash when there is
// none.
E account_list(std::optional<std::string> current) {
  E::Accounts event{{account("X"), account("Y")}, std::nullopt};
  if (current) event.current = account(*current);
  return event;
}

// fmt prints the shortest form, so 1.0 becomes "1" and an absent figure becomes "-".
std::string figure(std::optional<double> value) { return value ? fmt::format("{}", *value) : "-"; }

// Renders each event alternative as one line for comparison. Orders appear as id:status pairs,
// positions by their first quantity only, and anything not listed as other.
std::string describe(const E& event) {
  if (const auto* p = std::get_if<E::PriceUpdate>(&event.payload))
    return fmt::format("price {} {}/{}/{}", p->quote.symbol, figure(p->quote.bid),
                       figure(p->quote.ask), figure(p->quote.last));
  if (const auto* m = std::get_if<E::AccountMetrics>(&event.payload))
    return fmt::format("metrics '{}' {}", m->account_id, figure(m->metrics.equity));
  if (const auto* o = std::get_if<E::Orders>(&event.payload)) {
    std::string text = fmt::format("orders '{}'", o->account_id);
    for (const Order& each : o->orders)
      text += fmt::format(" {}:{}", each.orderId.value_or("-"), each.status.value_or("-"));
    return text;
  }
  if (const auto* p = std::get_if<E::Positions>(&event.payload))
    return fmt::format("positions '{}' {}", p->account_id,
                       p->positions.empty() ? "-" : figure(p->positions[0].quantity));
  if (const auto* a = std::get_if<E::Accounts>(&event.payload))
    return "accounts " + (a->current ? a->current->id : std::string("-"));
  if (const auto* s = std::get_if<E::AccountSwitched>(&event.payload))
    return "switched " + s->account_id;
  if (const auto* i = std::get_if<E::Instruments>(&event.payload)) {
    std::string text = "instruments";
    for (const Instrument& each : i->instruments)
      text += fmt::format(" {}:{}", each.symbol.value_or("-"), each.id.value_or("-"));
    return text;
  }
  if (std::holds_alternative<E::SessionRefused>(event.payload)) return "refused";
  if (std::holds_alternative<E::Tick>(event.payload)) return "tick";
  return "other";
}

// The events in the order the terminal took them, and every line the outbox logged.
struct Handed {
  std::vector<E> events;
  std::vector<std::string> lines;
};

// The first event fills a channel of one place; the rest wait until the
// terminal takes, the outbox offering what waits after each take. The
// terminal takes one event after the sends that `takes_after` names, and
// all of them after the last.
Handed hand_over(const std::vector<E>& sent, const WaitingLimits& limits = {},
                 const std::function<bool(std::size_t)>& takes_after = {}) {
  Handed out;
  // With one place, every send after the first must wait in the outbox until a take frees the
  // place.
  auto [sender, receiver] = make_event_channel(1);
  EventOutbox outbox(sender, limits,
                     [&out](std::string_view line) { out.lines.emplace_back(line); });
  // try_recv returns a variant that holds an E only when an event was there. After each take,
  // offer moves the next waiting event into the freed place.
  const auto take_one = [&] {
    auto next = receiver.try_recv();
    auto* event = std::get_if<E>(&next);
    if (!event) return false;
    out.events.push_back(std::move(*event));
    EXPECT_TRUE(outbox.offer());
    return true;
  };
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // E(sent[i]) copies the event, so the caller's list stays intact for reuse.
    EXPECT_TRUE(outbox.send(E(sent[i])));
    if (takes_after && takes_after(i)) take_one();
  }
  // Each take is followed by an offer, so this drains until nothing waits; the check below
  // confirms the outbox is empty.
  while (take_one()) {
  }
  EXPECT_FALSE(outbox.backlogged());
  return out;
}

// Two quotes lead each case: the first takes the channel's place and the
// second waits at the head, where nothing folds into it (it is being
// offered), so that the case's own events all wait behind them.
const std::vector<E> kLead = {price("LEAD", 1), price("LEAD", 2)};

// Folded events wait where the newest of them came. A's quotes merge to bid 1, ask 2, last 3, and
// since A was last quoted at the fourth send, it comes before B, last quoted at the fifth. A
// repeated account list with the same current account is dropped and lets positions fold across
// it. A list without a current account stays and divides them.
TEST(EventOutbox, WhatWaitsForAFullChannelFoldsByWhatItIsAbout) {
  const struct {
    const char* name;
    std::vector<E> sent;
    std::vector<std::string> taken;
  } cases[] = {
      {"a symbol's quotes merge field by field, the newest last",
       {price("A", 1), price("B", 5), price("A", {}, 2), price("A", {}, {}, 3), price("B", 6)},
       {"price A 1/2/3", "price B 6/-/-"}},
      {"metrics of '' and of an id never pass each other",
       {metrics("", 1), metrics("X", 2), metrics("", 3)},
       {"metrics 'X' 2", "metrics '' 3"}},
      {"an order's fill takes the place of its working state behind a positions storm",
       {orders("X", {"k1:WORKING"}), positions("X", 1), positions("X", 2),
        orders("X", {"k2:WORKING"}), positions("X", 3), orders("X", {"k1:FILLED"}),
        positions("X", 4)},
       {"orders 'X' k2:WORKING", "orders 'X' k1:FILLED", "positions 'X' 4"}},
      {"a list keeps its orders that no later state superseded",
       {orders("X", {"k1:WORKING", "k2:WORKING", "k3:WORKING"}), orders("X", {"k2:FILLED"})},
       {"orders 'X' k1:WORKING k3:WORKING", "orders 'X' k2:FILLED"}},
      {"an order listed twice keeps its first place and its last state",
       {orders("X", {"k1:WORKING", "k2:WORKING", "k1:FILLED"})},
       {"orders 'X' k1:FILLED k2:WORKING"}},
      {"an order pushed under '' and under an id is two",
       {orders("", {"k1:A"}), orders("X", {"k1:B"}), orders("", {"k1:C"})},
       {"orders 'X' k1:B", "orders '' k1:C"}},
      {"an empty list, which empties a held-back list, folds with its like",
       {orders("X", {}), orders("X", {"k1:W"}), orders("X", {})},
       {"orders 'X' k1:W", "orders 'X'"}},
      {"an account change ends folding across it, but quotes fold over it",
       {metrics("X", 1), positions("X", 1), orders("X", {"k1:W"}), price("A", 1),
        E::AccountSwitched{"Y"}, metrics("X", 2), positions("X", 2), orders("X", {"k1:F"}),
        price("A", 2)},
       {"metrics 'X' 1", "positions 'X' 1", "orders 'X' k1:W", "switched Y", "metrics 'X' 2",
        "positions 'X' 2", "orders 'X' k1:F", "price A 2/-/-"}},
      {"an account list repeating the last one, with a current account, changes nothing",
       {account_list("X"), positions("X", 1), account_list("X"), positions("X", 2),
        account_list(std::nullopt), positions("X", 3), account_list(std::nullopt)},
       {"accounts X", "positions 'X' 2", "accounts -", "positions 'X' 3", "accounts -"}},
      {"a Tick says nothing while events wait", {price("A", 1), E::Tick{}}, {"price A 1/-/-"}},
      {"an instrument takes the place of the waiting one of its symbol",
       {instruments({"A:1", "B:1"}), price("Q", 1), orders("X", {"k1:W"}),
        instruments({"A:2", "C:1", "C:2"})},
       {"instruments A:2 B:1 C:2", "price Q 1/-/-", "orders 'X' k1:W"}},
      {"positions and account changes read the instruments: later ones wait after them",
       {instruments({"A:1"}), positions("X", 1), instruments({"A:2"}), E::AccountSwitched{"Y"},
        instruments({"A:3"})},
       {"instruments A:1", "positions 'X' 1", "instruments A:2", "switched Y", "instruments A:3"}},
  };
  // kLead goes first so that the case's events all wait, and the two lead events are left out of
  // what is compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<E> sent = kLead;
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    const Handed handed = hand_over(sent);
    std::vector<std::string> taken;
    for (std::size_t i = kLead.size(); i < handed.events.size(); ++i)
      taken.push_back(describe(handed.events[i]));
    EXPECT_EQ(taken, c.taken);
    // No line means nothing was dropped under the default limits.
    EXPECT_TRUE(handed.lines.empty());
  }
}

// The limits are four unnamed orders and four instrument symbols, at most two per list.
// Instruments A, B, C go out as A B, then C. E, the fifth symbol, is dropped with one logged line,
// while switches, lists and the refusal pass. Three unnamed orders plus two more make five, so one
// goes. k1:W leaves the first list because k1:F follows. A single list of six waits whole and logs
// nothing.
TEST(EventOutbox, AccountChangesAndTheRefusalAreNeverDroppedOnlyWhatPassesItsBound) {
  const std::string dropped_line =
      "[dxtrade] the screen fell behind the push stream: 1 updates dropped (at most 4 orders "
      "without an id and instruments of 4 symbols wait while the screen is busy)";
  const struct {
    const char* name;
    std::vector<E> sent;
    std::vector<std::string> taken;
    std::vector<std::string> lines;
  } cases[] = {
      {"account changes and the refusal come, in order, behind instruments past their bound",
       {instruments({"A:1", "B:1", "C:1"}), E::AccountSwitched{"X"}, instruments({"D:1", "E:1"}),
        account_list("Y"), price("P", 1), E::SessionRefused{CoreError::not_sent("live")}},
       {"instruments A:1 B:1", "instruments C:1", "switched X", "instruments D:1", "accounts Y",
        "price P 1/-/-", "refused"},
       {dropped_line}},
      {"instruments of waiting symbols still fold in past the bound",
       {instruments({"A:1", "B:1", "C:1", "D:1"}), instruments({"B:2", "E:1"})},
       {"instruments A:1 B:2", "instruments C:1 D:1"},
       {dropped_line}},
      {"orders without an id past the bound go; those with one stay",
       {orders("X", {"W", "k1:W", "W", "W"}), orders("X", {"W", "W"}), orders("X", {"k1:F"})},
       {"orders 'X' -:W -:W -:W", "orders 'X' -:W", "orders 'X' k1:F"},
       {dropped_line}},
      {"one list larger than the bound waits alone",
       {orders("X", {"W", "W", "W", "W", "W", "W"})},
       {"orders 'X' -:W -:W -:W -:W -:W -:W"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<E> sent = kLead;
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    // These small limits make the bounds reachable with a few events, and the logged line quotes
    // them back.
    const Handed handed =
        hand_over(sent, {.unnamed_orders = 4, .instruments = 4, .instruments_per_list = 2});
    std::vector<std::string> taken;
    for (std::size_t i = kLead.size(); i < handed.events.size(); ++i)
      taken.push_back(describe(handed.events[i]));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(handed.lines, c.lines);
  }
}

// Past the symbols the store holds, the least recently quoted waiting symbol
// would be let go by the store: it folds away, unless it is subscribed.
TEST(EventOutbox, QuotesPastTheStoresSymbolsFoldAwayUnlessSubscribed) {
  const struct {
    const char* name;
    std::vector<E> sent;
    // S is subscribed before the send of this one of them.
    std::optional<std::size_t> subscribed_before;
    std::vector<std::string> taken;
  } cases[] = {
      {"the least recently quoted goes",
       {price("A", 1), price("B", 2), price("A", {}, 3), price("C", 4)},
       std::nullopt,
       {"price A 1/3/-", "price C 4/-/-"}},
      {"a subscribed symbol stays and leaves room to the others",
       {price("S", 1), price("B", 2), price("C", 3), price("D", 4)},
       0,
       {"price S 1/-/-", "price C 3/-/-", "price D 4/-/-"}},
      {"a symbol subscribed while its quote waits stays",
       {price("S", 1), price("B", 2), price("C", 3), price("D", 4)},
       1,
       {"price S 1/-/-", "price C 3/-/-", "price D 4/-/-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Shared with the outbox, so adding S here is seen by the outbox while quotes wait.
    auto subscribed = std::make_shared<SubscribedSymbols>();
    // A first quote takes the channel's place, a second waits at the head.
    std::vector<E> sent = {price("LEAD", 1), price("LEAD2", 1)};
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    // Called after each send with its index, and it never takes. With subscribed_before 0 it adds
    // S after the send at index 1, the second lead, just before S's own quote; with 1, it adds S
    // just after that quote.
    const auto subscribe = [&](std::size_t index) {
      if (c.subscribed_before && index + 1 == *c.subscribed_before + 2) subscribed->add({"S"});
      return false;
    };
    // There is room for two waiting symbols. In the first case A, B, A, C lets B, the least
    // recently quoted, fold away, and A keeps both its bid and its ask. With S subscribed, B goes
    // instead and S stays.
    const Handed handed =
        hand_over(sent, {.quote_symbols = 2, .subscribed = subscribed}, subscribe);
    std::vector<std::string> taken;
    for (std::size_t i = 2; i < handed.events.size(); ++i)
      taken.push_back(describe(handed.events[i]));
    EXPECT_EQ(taken, c.taken);
    EXPECT_TRUE(handed.lines.empty());
  }
}

// What the terminal makes of the events: the store, the orders shown (by
// key, newest state) and the newest state the order log got of each order.
struct Terminal {
  // The store the events are applied to; its orders list is emptied after each event.
  AppState state;
  // Each order shown, by its key, in the newest state applied.
  std::map<std::string, Order> shown;
  // The newest state of each order, keyed by account and order key, as received before the store
  // applies it.
  std::map<std::pair<std::string, std::string>, Order> logged;

  // Orders are logged before apply because apply takes the event. Orders without a key are left
  // out of both maps.
  void take(E event) {
    if (const auto* list = std::get_if<E::Orders>(&event.payload)) {
      for (const Order& each : list->orders)
        if (const auto key = order_key(each)) logged[{list->account_id, std::string(*key)}] = each;
    }
    state.apply(std::move(event));
    // Emptying state.orders after each event makes the comparison go through the maps, so stores
    // that took the same orders in different lists still compare equal.
    for (Order& each : std::exchange(state.orders, {}))
      if (const auto key = order_key(each)) shown[std::string(*key)] = std::move(each);
  }
  // The defaulted equality compares the store and both maps.
  friend bool operator==(const Terminal&, const Terminal&) = default;
};

// Random pushes about few accounts, orders, symbols and one instrument.
class Pushes {
 public:
  // The seed fixes the whole sequence, so a failing seed replays.
  explicit Pushes(unsigned seed) : random_(seed) {}

  E next() {
    // Orders and positions come twice as often as each other kind, and the default arm gives a
    // Tick.
    switch (pick(10)) {
      case 0:
      case 1: {
        // An order listed twice in one list is held back twice: the
        // screen shows it once either way.
        std::vector<std::string> states;
        // Up to two orders with consecutive keys among k0 to k2, each with a random status; a
        // count of 0 gives an empty list.
        const std::size_t count = pick(3);
        const std::size_t first = pick(3);
        for (std::size_t i = 0; i < count; ++i)
          states.push_back(fmt::format("k{}:{}", (first + i) % 3, pick(100)));
        return orders(some_account(), states);
      }
      case 2:
      case 3: {
        E::Positions event{some_account(), {}};
        for (std::size_t i = pick(3); i > 0; --i) {
          // Without a symbol: the instruments fill it in when applied.
          event.positions.push_back(Position{.positionKey = PositionKey{.instrumentId = "1"},
                                             .quantity = static_cast<double>(pick(100))});
        }
        return event;
      }
      case 4:
        return metrics(some_account(), static_cast<double>(pick(100)));
      case 5: {
        // One of the symbols A to D.
        std::string symbol(1, "ABCD"[pick(4)]);
        // Each quote carries a bid or an ask, never both.
        return pick(2) ? price(std::move(symbol), pick(100))
                       : price(std::move(symbol), {}, pick(100));
      }
      case 6:
        return pick(2) ? account_list(std::nullopt) : account_list(pick(2) ? "X" : "Y");
      case 7:
        // Z is never in an account list, so switching to it names an unlisted account.
        return E::AccountSwitched{pick(2) ? "X" : "Z"};
      case 8:
        // Every instrument has id 1, the id every pushed position names, under one of three
        // symbols.
        return E::Instruments{{Instrument{.id = "1", .symbol = fmt::format("S{}", pick(3))}}};
      default:
        return E::Tick{};
    }
  }

 private:
  // Returns a value in [0, below).
  std::size_t pick(std::size_t below) { return random_() % below; }
  std::string some_account() {
    // The empty account is included, since '' and an id must stay apart.
    static const std::string accounts[] = {"", "X", "Y"};
    return accounts[pick(3)];
  }
  std::mt19937 random_;
};

// The same symbols quoted, each with the figures `in_order` holds. A symbol
// that the store let go and took anew, behind quotes that folded away, may
// keep older figures that its new quotes do not carry; a subscribed one
// never goes.
bool holds_figures_of(const QuoteBook& folded, const QuoteBook& in_order) {
  // These are every symbol Pushes quotes.
  for (const char* symbol : {"A", "B", "C", "D"}) {
    const Quote* kept = folded.find(symbol);
    const Quote* wanted = in_order.find(symbol);
    // A symbol held by only one book fails; a symbol held by neither passes.
    if (!kept || !wanted) {
      if (kept || wanted) return false;
      continue;
    }
    // Each figure the in-order book has must match. A figure it lacks may hold an older value in
    // the folded book.
    for (const auto figure : {&Quote::bid, &Quote::ask, &Quote::last}) {
      if ((*wanted).*figure && (*kept).*figure != (*wanted).*figure) return false;
    }
    // A is subscribed and never let go, so its quote must match whole.
    if (std::string_view(symbol) == "A" && *kept != *wanted) return false;
  }
  return true;
}

// The terminal takes now and then while the pushes come; its store holds
// the quotes of at most two symbols besides the subscribed A, or of all.
TEST(EventOutbox, WhatIsHandedOverLeavesTheTerminalAsEveryPushInOrderWould) {
  auto subscribed = std::make_shared<SubscribedSymbols>();
  subscribed->add({"A"});
  const WaitingLimits few_symbols{.quote_symbols = 2, .subscribed = subscribed};
  // 300 seeds of 40 pushes, each run from two starting accounts under two limits: 1200 runs.
  for (unsigned seed = 0; seed < 300; ++seed) {
    Pushes pushes(seed);
    std::vector<E> sent;
    for (int i = 0; i < 40; ++i) sent.push_back(pushes.next());
    for (const std::optional<std::string>& current :
         {std::optional<std::string>("X"), std::optional<std::string>()}) {
      for (const WaitingLimits& limits : {WaitingLimits{}, few_symbols}) {
        SCOPED_TRACE(fmt::format("seed {} current {} quote symbols {}", seed,
                                 current.value_or("none"), limits.quote_symbols));
        Terminal in_order;
        if (limits.subscribed) {
          // Under limits, the in-order store also holds two symbols besides the kept A, like the
          // outbox.
          in_order.state.quotes = QuoteBook(limits.quote_symbols);
          in_order.state.quotes.keep("A");
        }
        // Both terminals start from the same account list, copied before any push.
        in_order.take(account_list(current));
        Terminal folded = in_order;
        for (const E& event : sent) in_order.take(E(event));
        std::mt19937 takes(seed);
        // Seeded like the pushes, so about one send in four is followed by a take.
        const auto now_and_then = [&takes](std::size_t) { return takes() % 4 == 0; };
        for (E& event : hand_over(sent, limits, now_and_then).events) folded.take(std::move(event));
        // Quotes are compared loosely first, then copied over so that the full comparison judges
        // everything else.
        if (limits.subscribed) {
          ASSERT_TRUE(holds_figures_of(folded.state.quotes, in_order.state.quotes));
          folded.state.quotes = in_order.state.quotes;
        }
        ASSERT_TRUE(folded == in_order);
      }
    }
  }
}

// A list of thousands of instruments counts as one event in the channel: it
// goes in only while the channel holds few events, and waits, folded, meanwhile.
TEST(EventOutbox, AnInstrumentsListWaitsWhileTheChannelHoldsSeveralEvents) {
  auto [sender, receiver] = make_event_channel(64);
  EventOutbox outbox(sender);
  // Distinct symbols keep the quotes from folding, so each holds its own place in the channel.
  for (std::size_t i = 0; i < kMostEventsBeforeInstruments; ++i)
    ASSERT_TRUE(outbox.send(price(fmt::format("S{}", i), 1)));
  // The send succeeds even though the list only waits.
  ASSERT_TRUE(outbox.send(instruments({"A:1"})));
  EXPECT_TRUE(outbox.backlogged());
  // After one take, offer moves the waiting list in.
  ASSERT_TRUE(std::holds_alternative<E>(receiver.try_recv()));
  ASSERT_TRUE(outbox.offer());
  EXPECT_FALSE(outbox.backlogged());
}

// Past the store's symbols an instrument goes before it waits, unless the
// store holds its symbol or a position names it by id: the store keeps the
// same instruments as if the whole lists had come.
TEST(InstrumentCap, TakesOutOnlyWhatTheStoreWouldDrop) {
  // A store of two instruments that already knows A and holds a position on instrument 9.
  AppState start = AppState::create(StateLimits{.instruments = 2});
  start.apply(instruments({"A:1"}));
  start.positions = {Position{.positionKey = PositionKey{.instrumentId = "9"}}};
  InstrumentCap cap(2, start);
  const std::vector<E> pushed = {
      instruments({"A:2", "B:3", "C:4", "D:9", "C:5"}),
      E::Positions{"X", {Position{.positionKey = PositionKey{.instrumentId = "7"}}}},
      instruments({"E:7", "F:8", "B:6"}),
  };
  AppState whole = start;
  AppState capped = start;
  std::vector<std::string> kept;
  for (const E& event : pushed) {
    whole.apply(E(event));
    E folded(event);
    cap.fold_away(folded);
    if (std::holds_alternative<E::Instruments>(folded.payload)) kept.push_back(describe(folded));
    capped.apply(std::move(folded));
  }
  // From the first list, A (known), B (room for a second symbol) and D (a position on 9) stay,
  // while both C entries go. From the second list, E (the new position names 7) and B stay, and F
  // goes.
  EXPECT_EQ(kept, (std::vector<std::string>{"instruments A:2 B:3 D:9", "instruments E:7 B:6"}));
  // Equal instruments in the two stores show that dropping early changes nothing the store keeps.
  EXPECT_EQ(capped.instruments, whole.instruments);
}

TEST(EventOutbox, AGoneReceiverFailsTheSendAndTheFlush) {
  auto [sender, receiver] = make_event_channel(1);
  EventOutbox outbox(sender);
  // The first order fills the one place; the second waits in the outbox.
  ASSERT_TRUE(outbox.send(orders("X", {"k1:W"})));
  ASSERT_TRUE(outbox.send(orders("X", {"k2:W"})));
  { EventReceiver gone = std::move(receiver); }
  // The receiver was destroyed at the end of the block above, so the send reports failure.
  EXPECT_FALSE(outbox.send(orders("X", {"k3:W"})));
  EXPECT_FALSE(outbox.offer());
  outbox.flush();  // returns at once
}

}  // namespace
}  // namespace quendrix::dxtrade
