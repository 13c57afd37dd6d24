#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxtrade/push/instrument_cap.h"
#include "dxtrade/push/subscribed_symbols.h"
#include "state/quote_book.h"
#include "state/state_event.h"
#include "state/state_limits.h"

namespace quendrix::dxtrade {

// How much of what names nothing to fold by, or folds by symbol, may wait.
struct WaitingLimits {
  // Orders without a key: past it, such orders are dropped.
  std::size_t unnamed_orders = 32'768;
  // Instruments of distinct symbols, as many as the store keeps: past it,
  // instruments of further symbols are dropped.
  std::size_t instruments = StateLimits{}.instruments;
  // Instruments of one waiting list: handed over in lists this long, they
  // leave for the store a list at a time instead of doubling it at once.
  std::size_t instruments_per_list = 1'024;
  // Symbols quoted, besides the subscribed ones, as many as the store's
  // QuoteBook holds: past it the least recently quoted folds away, since the
  // store would let it go once that many newer symbols came.
  std::size_t quote_symbols = QuoteBook::kMaxSymbols;
  // Their quotes never fold away (the store keeps them); none when null.
  std::shared_ptr<const SubscribedSymbols> subscribed{};
  // Instruments the store would drop go before they wait; none when null.
  std::shared_ptr<InstrumentCap> instrument_cap{};
};

// Events that wait for room in the terminal's channel, oldest first, folded
// by what each is about so that what waits is bounded by the number of
// symbols, accounts and orders it names, however long the terminal is busy.
// Handing over what waits leaves the store as handing over every event in
// order would, and the order log gets the newest state of every order: a
// newer event takes the place of the one it supersedes at the end of what
// waits, so nothing it follows moves behind it. (An order superseded in an
// older list is first shown at its newer place: rows of equal times may
// come in another order. Past the store's own bounds on held-back rows and
// other accounts' metrics, which of them are kept may differ; past its
// bound on symbols quoted, a symbol it would have let go and taken anew,
// never a subscribed one, may keep older figures its new quotes do not
// carry.)
// - A symbol's quotes merge field by field; past the symbols the store
//   holds, the least recently quoted one folds away unless subscribed. A
//   list of short-locate destinations or a platform-link notice replaces
//   the one before. None of them touches what an account change touches,
//   so they fold across one.
// - An account's metrics and its positions replace the waiting ones of that
//   account (the account named as pushed: "" and an id are two, so neither
//   ever moves past the other).
// - An order (its account and key) takes the place of its waiting older
//   state, which leaves the older list; a list whose every order is
//   superseded goes. The newest list of an account waits whole, as the store
//   holds an account's list back whole while no account is current.
// - Instruments gather into lists, an instrument taking the place of the
//   waiting one of its symbol, as the store puts them; only positions and
//   account changes read the instruments (to fill in symbols), so a later
//   instrument waits after them, in a new list.
// - Account lists and switches, and the session's refusal, keep their place,
//   are never dropped and end the folding of account-bound events across
//   them; an account list equal to the last one waiting, which names a
//   current account, changes nothing and goes.
// - Orders without a key name nothing to fold by: they wait up to a bound.
class WaitingEvents {
 public:
  explicit WaitingEvents(WaitingLimits limits = {});

  // The updates it dropped: orders without a key and instruments of new
  // symbols past their bounds.
  std::size_t keep(StateEvent event);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The oldest event, its superseded orders taken out; a send that fails
  // hands it back here. From then on nothing folds into it, so that what
  // comes later never goes out before it.
  StateEvent& oldest();
  void drop_oldest();

 private:
  enum class Topic { Quote, ShortLocate, Link, Metrics, Positions, NoOrders };
  // Symbols of the quotes that may fold away, least recently quoted first.
  using QuoteRecency = std::list<std::string>;
  struct Entry {
    StateEvent event;
    // Orders events: which orders a later state of theirs superseded.
    std::vector<bool> superseded{};
    std::size_t live_orders = 0;
    // Orders without a key, counted against their bound.
    std::size_t unnamed_records = 0;
    // Instruments, counted against theirs.
    std::size_t instruments = 0;
    // What folds into it, when something does.
    std::optional<std::pair<Topic, std::string>> topic{};
    bool lasting = false;
    // A quote that may fold away: its place in quote_recency_.
    std::optional<QuoteRecency::iterator> recency{};
    // Whether later events may still fold into it.
    bool folding = true;
  };
  using Entries = std::list<Entry>;
  using TopicKey = std::pair<Topic, std::string>;
  // An order's account as pushed, and its key.
  using OrderKey = std::pair<std::string, std::string>;
  struct PairHash {
    template <class A, class B>
    std::size_t operator()(const std::pair<A, B>& key) const;
  };
  struct OrderPlace {
    Entries::iterator entry;
    std::size_t slot = 0;
  };

  void keep_quote(StateEvent event);
  void fold_away_quotes();
  void forget_subscribed_quotes();
  bool subscribed(const std::string& symbol) const;
  std::size_t keep_instruments(StateEvent event);
  void end_instrument_folding();
  void stop_instruments_folding_into(Entries::iterator entry);
  void fold_topic(const TopicKey& key, StateEvent event, bool lasting);
  std::size_t keep_orders(StateEvent event);
  static void fold_repeated_orders(std::vector<Order>& orders);
  std::size_t leave_out_unnamed_orders(std::vector<Order>& orders);
  void supersede(const OrderPlace& place);
  void compact(Entries::iterator entry);
  void stop_folding_into(Entries::iterator entry);
  void keep_in_place(StateEvent event);
  void end_account_folding();

  WaitingLimits limits_;
  std::size_t unnamed_records_ = 0;
  std::size_t instruments_ = 0;
  Entries entries_;
  // Folded whatever comes between.
  std::unordered_map<TopicKey, Entries::iterator, PairHash> lasting_;
  // Folded only after the last account list or switch.
  std::unordered_map<TopicKey, Entries::iterator, PairHash> account_bound_;
  std::unordered_map<OrderKey, OrderPlace, PairHash> orders_;
  // The newest account list or switch, while it waits.
  std::optional<Entries::iterator> last_account_change_;
  QuoteRecency quote_recency_;
  // The subscriptions quote_recency_ was last sorted out by.
  std::uint64_t subscriptions_seen_ = 0;
  // The newest instruments list, which new symbols join, and where each
  // symbol waits in the lists since the last positions or account change.
  std::optional<Entries::iterator> folding_instruments_;
  struct InstrumentPlace {
    Entries::iterator entry;
    std::size_t slot = 0;
  };
  std::unordered_map<std::optional<std::string>, InstrumentPlace> instrument_slots_;
};

}  // namespace quendrix::dxtrade
