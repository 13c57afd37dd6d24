#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/state_event.h"

namespace quendrix::dxtrade {

// Events that wait for room in the terminal's channel, oldest first, folded
// by what each is about so that what waits is bounded by the number of
// symbols, accounts and orders it names, however long the terminal is busy.
// Handing over what waits leaves the store as handing over every event in
// order would, and the order log gets the newest state of every order: a
// newer event takes the place of the one it supersedes at the end of what
// waits, so nothing it follows moves behind it. (An order superseded in an
// older list is first shown at its newer place: rows of equal times may
// come in another order. Past the store's own bounds on held-back rows and
// other accounts' metrics, which of them are kept may differ.)
// - A symbol's quotes merge field by field, and a list of short-locate
//   destinations or a platform-link notice replaces the one before; none of
//   them touches what an account change touches, so they fold across one.
// - An account's metrics and its positions replace the waiting ones of that
//   account (the account named as pushed: "" and an id are two, so neither
//   ever moves past the other).
// - An order (its account and key) takes the place of its waiting older
//   state, which leaves the older list; a list whose every order is
//   superseded goes. The newest list of an account waits whole, as the store
//   holds an account's list back whole while no account is current.
// - Account lists and switches keep their place and end the folding of
//   account-bound events across them; an account list equal to the last one
//   waiting, which names a current account, changes nothing and goes.
// - Instruments, account lists and switches, and orders without a key name
//   nothing to fold by: they wait whole up to a bound of records.
class WaitingEvents {
 public:
  explicit WaitingEvents(std::size_t most_unnamed_records);

  // False when the event was dropped: it names nothing to fold by and the
  // bound is full. Orders without a key past the bound are left out of
  // their list and counted in `left_out`.
  bool keep(StateEvent event, std::size_t& left_out);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The oldest event, its superseded orders taken out; a send that fails
  // hands it back here. From then on nothing folds into it, so that what
  // comes later never goes out before it.
  StateEvent& oldest();
  void drop_oldest();

 private:
  enum class Topic { Quote, ShortLocate, Link, Metrics, Positions, NoOrders };
  struct Entry {
    StateEvent event;
    // Orders events: which orders a later state of theirs superseded.
    std::vector<bool> superseded{};
    std::size_t live_orders = 0;
    // Counted against the bound.
    std::size_t unnamed_records = 0;
    // What folds into it, when something does.
    std::optional<std::pair<Topic, std::string>> topic{};
    bool lasting = false;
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

  void fold_topic(const TopicKey& key, StateEvent event, bool lasting);
  void keep_orders(StateEvent event, std::size_t& left_out);
  static void fold_repeated_orders(std::vector<Order>& orders);
  void leave_out_unnamed_orders(std::vector<Order>& orders, std::size_t& left_out);
  void supersede(const OrderPlace& place);
  void compact(Entries::iterator entry);
  void stop_folding_into(Entries::iterator entry);
  bool keep_unnamed(StateEvent event);
  void end_account_folding();
  bool has_room_for(std::size_t records) const;

  std::size_t most_unnamed_records_;
  std::size_t unnamed_records_ = 0;
  Entries entries_;
  // Folded whatever comes between.
  std::unordered_map<TopicKey, Entries::iterator, PairHash> lasting_;
  // Folded only after the last account list or switch.
  std::unordered_map<TopicKey, Entries::iterator, PairHash> account_bound_;
  std::unordered_map<OrderKey, OrderPlace, PairHash> orders_;
  // The newest account list or switch, while it waits.
  std::optional<Entries::iterator> last_account_change_;
};

}  // namespace quendrix::dxtrade
