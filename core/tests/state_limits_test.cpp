/*
 * Checks the bounds that StateLimits puts on AppState: symbols of instruments, cached metrics of
 * non-current accounts, listed accounts, and the orders and positions held back while no account
 * is current. The helpers build events and reduce the state's contents to lists of ids, so that
 * the checks compare plain strings. Each LimitCase applies its events to a state created with
 * kSmall and then runs its check on the result. A separate test checks that each kind of bound
 * reports a drop only once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "record_builders.h"
#include "state/app_state.h"

namespace quendrix {
namespace {

using E = StateEvent;
using testing::position_of;

// Two of each: a third is past the bound.
constexpr StateLimits kSmall{.instruments = 2,
                             .other_account_metrics = 2,
                             .accounts = 2,
                             .held_back_accounts = 2,
                             .held_back_rows = 2};

AccountInfo account(std::string id) { return AccountInfo{.id = std::move(id)}; }

// Only equity is set, so the == comparisons against the state's metrics tell apart values that
// differ only in equity.
AccountMetrics metrics(double equity) {
  AccountMetrics m;
  m.equity = equity;
  return m;
}

// The id is what a position names through instrument_id; the symbol is what the instrument bound
// counts.
Instrument instrument(std::string id, std::string symbol, std::string description = {}) {
  Instrument i;
  i.id = std::move(id);
  i.symbol = std::move(symbol);
  i.description = std::move(description);
  return i;
}

// A nullopt current leaves event.current unset, giving a list that names no current account.
E accounts(std::vector<std::string> ids, std::optional<std::string> current) {
  E::Accounts event;
  for (auto& id : ids) event.accounts.push_back(account(std::move(id)));
  if (current) event.current = account(*current);
  return event;
}

// A missing symbol shows as "?", so the slot still appears in the compared list.
std::vector<std::string> symbols(const std::vector<Instrument>& instruments) {
  std::vector<std::string> out;
  for (const auto& i : instruments) out.push_back(i.symbol.value_or("?"));
  return out;
}

std::vector<std::string> ids(const std::vector<AccountInfo>& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a.id);
  return out;
}

// The ids are sorted so the expected lists do not depend on the cache's iteration order.
std::vector<std::string> cached(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& [id, m] : s.metrics_cache) out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Order> orders(std::vector<std::string> ids) {
  std::vector<Order> out;
  for (auto& id : ids) out.push_back(testing::order_of({.id = std::move(id)}));
  return out;
}

std::vector<Position> positions(std::vector<std::string> uids) {
  std::vector<Position> out;
  for (auto& uid : uids) out.push_back(position_of({.uid = std::move(uid)}));
  return out;
}

std::vector<std::string> order_ids(const std::vector<Order>& list) {
  std::vector<std::string> out;
  for (const auto& o : list) out.push_back(o.orderId.value_or("?"));
  return out;
}

std::vector<std::string> uids(const std::vector<Position>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.uid.value_or("?"));
  return out;
}

// Each held-back account with the ids of its rows, by account.
template <class Row, class Ids>
std::map<std::string, std::vector<std::string>> held(const HeldBackRows<Row>& rows, Ids ids_of) {
  // lists() maps each held-back account to its rows; each list is reduced to ids with ids_of.
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [account, list] : rows.lists()) out[account] = ids_of(list);
  return out;
}

using Held = std::map<std::string, std::vector<std::string>>;

// check receives the state after all events have been applied and makes its own EXPECTs.
struct LimitCase {
  std::string name;
  std::vector<E> events;
  std::function<void(const AppState&)> check;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class LimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitsTest, HoldsNoMoreThanTheBounds) {
  // Every case starts from a new state with bounds of two, so a third entry of any kind is already
  // past the bound.
  AppState state = AppState::create(kSmall);
  for (const auto& event : GetParam().events) state.apply(event);
  GetParam().check(state);
}

const LimitCase kCases[] = {
    {"NewSymbolsPastTheBoundAreDroppedHeldOnesStillReplaced",
     {E::Instruments{{instrument("1", "A"), instrument("2", "B"), instrument("3", "C")}},
      E::Instruments{{instrument("4", "D"), instrument("1", "A", "new")}}},
     [](const AppState& s) {
       // C, a third symbol, is dropped and D, a new one, is also dropped. A is already held, so
       // its second copy still replaces the first, bringing the description "new".
       EXPECT_EQ(symbols(s.instruments), (std::vector<std::string>{"A", "B"}));
       EXPECT_EQ(s.instruments[0].description, "new");
     }},
    {"InstrumentAHeldPositionNeedsIsTakenPastTheBound",
     {accounts({"X"}, "X"), E::Positions{"X", {position_of({.uid = "p", .instrument_id = "9"})}},
      E::Instruments{{instrument("1", "A"), instrument("2", "B"), instrument("9", "NEED"),
                      instrument("3", "C")}},
      // The platform's next positions get the symbol from it.
      E::Positions{"X", {position_of({.uid = "p", .instrument_id = "9"})}}},
     [](const AppState& s) {
       // NEED is kept as a third symbol because the held position p names instrument_id 9, while
       // C, which nothing names, is still dropped.
       EXPECT_EQ(symbols(s.instruments), (std::vector<std::string>{"A", "B", "NEED"}));
       EXPECT_EQ(s.positions.at(0).symbol, "NEED");
     }},
    {"InstrumentABufferedPositionNeedsIsTakenToo",
     {E::Positions{"X", {position_of({.uid = "p", .instrument_id = "9"})}},
      E::Instruments{{instrument("1", "A"), instrument("2", "B"), instrument("9", "NEED")}},
      accounts({"X"}, "X")},
     [](const AppState& s) { EXPECT_EQ(s.positions.at(0).symbol, "NEED"); }},
    {"MetricsOfFurtherOtherAccountsAreDroppedHeldOnesUpdated",
     {accounts({"X"}, "X"), E::AccountMetrics{metrics(1), "O1"},
      E::AccountMetrics{metrics(2), "O2"}, E::AccountMetrics{metrics(3), "O3"},
      E::AccountMetrics{metrics(4), "O1"}},
     [](const AppState& s) {
       // O3 is the third other account, so its metrics are dropped. O1 is already cached, so
       // metrics(4) replaces its metrics(1).
       EXPECT_EQ(cached(s), (std::vector<std::string>{"O1", "O2"}));
       EXPECT_EQ(s.metrics_cache.at("O1"), metrics(4));
     }},
    {"TheCurrentAccountsMetricsAreAlwaysCached",
     {accounts({"X"}, "X"), E::AccountMetrics{metrics(1), "O1"},
      E::AccountMetrics{metrics(2), "O2"}, E::AccountMetrics{metrics(5), "X"}},
     [](const AppState& s) {
       // X is current, so its metrics are cached on top of the two other accounts, making three
       // entries. s.metrics holds the current account's figures.
       EXPECT_EQ(cached(s), (std::vector<std::string>{"O1", "O2", "X"}));
       EXPECT_EQ(s.metrics, metrics(5));
     }},
    {"ANewCurrentAccountLeavesNoMoreOthersThanTheBound",
     {accounts({"X", "Y"}, "X"), E::AccountMetrics{metrics(5), "X"},
      E::AccountMetrics{metrics(1), "O1"}, E::AccountMetrics{metrics(2), "O2"},
      E::AccountSwitched{"Y"}, E::AccountMetrics{metrics(6), "Y"}},
     [](const AppState& s) {
       // After the switch, X becomes one of the others. The cache then holds Y plus at most two
       // others, three in all; which other account is dropped is not checked.
       EXPECT_EQ(s.metrics_cache.size(), 3u);
       EXPECT_TRUE(s.metrics_cache.contains("Y"));
       EXPECT_EQ(s.metrics, metrics(6));
     }},
    {"TheFirstAccountsOfALongListAreKeptWithTheCurrentOneWhereverItStands",
     {accounts({"A", "B", "C", "CUR", "D"}, "CUR")},
     [](const AppState& s) {
       // The bound keeps the first two entries, A and B. CUR, fourth in the list, is kept as well,
       // because it is the current account, giving three entries.
       EXPECT_EQ(ids(s.accounts), (std::vector<std::string>{"A", "B", "CUR"}));
       EXPECT_EQ(s.current_account_id(), "CUR");
     }},
    {"ALongListWithoutACurrentAccountKeepsItsFirstEntries",
     {accounts({"A", "B", "C"}, std::nullopt)},
     [](const AppState& s) {
       // With no current account, only the bound's two first entries remain.
       EXPECT_EQ(ids(s.accounts), (std::vector<std::string>{"A", "B"}));
     }},
    {"ACurrentAccountAmongTheFirstTakesNoExtraPlace",
     {accounts({"A", "CUR", "C", "CUR"}, "CUR")},
     [](const AppState& s) {
       // CUR is already among the first two entries, so the list stays at two. The later C and the
       // repeated CUR are dropped.
       EXPECT_EQ(ids(s.accounts), (std::vector<std::string>{"A", "CUR"}));
     }},
    {"OrdersOfFurtherAccountsAreNotHeldBackHeldOnesStillReplaced",
     {E::Orders{"A", orders({"a1"})}, E::Orders{"B", orders({"b1"})},
      E::Orders{"C", orders({"c1"})}, E::Orders{"A", orders({"a2"})}},
     [](const AppState& s) {
       // Orders are held back for at most two accounts, so C's orders are dropped. A's second list
       // replaces its first.
       EXPECT_EQ(held(s.buffered_orders, order_ids), (Held{{"A", {"a2"}}, {"B", {"b1"}}}));
     }},
    {"HeldBackOrdersPastTheRowsInAllAreCutEachNewListFreesItsOld",
     {E::Orders{"A", orders({"a1", "a2", "a3"})}, E::Orders{"B", orders({"b1"})},
      E::Orders{"A", orders({"a4"})}, E::Orders{"B", orders({"b2", "b3"})}},
     [](const AppState& s) {
       // Trace: A's three rows are cut to the two-row total. A's later list first frees A's old
       // rows, leaving A with a4 alone. B's list b2, b3 then has room for one row, so only b2 is
       // kept.
       EXPECT_EQ(held(s.buffered_orders, order_ids), (Held{{"A", {"a4"}}, {"B", {"b2"}}}));
       EXPECT_EQ(s.buffered_orders.rows(), 2u);
     }},
    {"PositionsAreHeldBackWithinTheSameBounds",
     {E::Positions{"A", positions({"p1"})}, E::Positions{"B", positions({"q1", "q2", "q3"})},
      E::Positions{"C", positions({"r1"})}},
     [](const AppState& s) {
       // Positions follow the same bounds. A's p1 takes one of the two rows, so B keeps only q1,
       // and C, a third account, is dropped.
       EXPECT_EQ(held(s.buffered_positions, uids), (Held{{"A", {"p1"}}, {"B", {"q1"}}}));
       // Nor is the room of the rows left out held.
       EXPECT_EQ(s.buffered_positions.lists().at("B").capacity(), 1u);
     }},
    // Rows held back within the bounds become the account's when it is made
    // current; from then on its rows are not held back, so none is dropped.
    {"TheCurrentAccountsOwnRowsAreNeverDropped",
     {E::Orders{"X", orders({"x1"})}, E::Positions{"X", positions({"px1"})},
      E::Orders{"O1", orders({"o1", "o2", "o3"})}, E::Orders{"O2", orders({"o4"})},
      accounts({"X"}, "X"), E::Orders{"X", orders({"x1", "x2", "x3", "x4", "x5"})},
      E::Positions{"X", positions({"px1", "px2", "px3"})}},
     [](const AppState& s) {
       // When X is made current it takes its held-back x1 and px1. After that, X's lists of five
       // orders and three positions go in whole, past the two-row bound. No held-back orders
       // remain at all, including those of O1 and O2.
       EXPECT_EQ(order_ids(s.orders), (std::vector<std::string>{"x1", "x2", "x3", "x4", "x5"}));
       EXPECT_EQ(uids(s.positions), (std::vector<std::string>{"px1", "px2", "px3"}));
       EXPECT_TRUE(s.buffered_orders.empty());
     }},
    {"HeldBackRowsTakenInPlaceAreAllThere",
     {E::Orders{"X", orders({"x1", "x2"})}, E::Orders{"O1", orders({"o1"})}, accounts({"X"}, "X")},
     [](const AppState& s) {
       // X's two rows fill the two-row total, so O1's o1 is not held. Making X current takes both
       // rows and leaves none held back.
       EXPECT_EQ(order_ids(s.orders), (std::vector<std::string>{"x1", "x2"}));
       EXPECT_EQ(s.buffered_orders.rows(), 0u);
     }},
    {"RowsNamingNoAccountAreNotHeldBackSoNotBounded",
     {E::Orders{"A", orders({"a1", "a2"})}, E::Orders{"", orders({"n1", "n2", "n3"})},
      E::Positions{"", positions({"m1", "m2", "m3"})}},
     [](const AppState& s) {
       // Rows with an empty account id go straight into orders and positions, even past two rows
       // and with no current account. A's rows stay held back and do not appear here.
       EXPECT_EQ(order_ids(s.orders), (std::vector<std::string>{"n1", "n2", "n3"}));
       EXPECT_EQ(uids(s.positions), (std::vector<std::string>{"m1", "m2", "m3"}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LimitsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// One line per kind the first time its bound drops something, none after.
TEST(LimitsTest, EachKindSaysOnceThatItDrops) {
  // Both rounds push every kind past its bound. Exactly five matching lines means the second round
  // writes none of them.
  AppState state = AppState::create(kSmall);
  std::vector<std::string> lines;
  // Keeps only the bound messages, found by the words "dropped" or "kept", and ignores the
  // ordinary trace lines.
  const auto dropped_lines = [&] {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.find("dropped") != std::string::npos || l.find("kept") != std::string::npos) {
        out.push_back(l);
      }
    }
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    // Three accounts against a bound of two produces the "kept" message.
    state.apply_traced(accounts({"A", "B", "C"}, "A"), lines);
    state.apply_traced(
        E::Instruments{{instrument("1", "S1"), instrument("2", "S2"), instrument("3", "S3")}},
        lines);
    // O3 is the third other account, so its metrics trigger the drop message.
    for (const char* other : {"O1", "O2", "O3"}) {
      state.apply_traced(E::AccountMetrics{metrics(1), other}, lines);
    }
    // This list names no current account, so the orders and positions that follow are held back
    // and meet those bounds.
    state.apply_traced(accounts({"A"}, std::nullopt), lines);
    for (const char* other : {"O1", "O2", "O3"}) {
      state.apply_traced(E::Orders{other, orders({"o"})}, lines);
      state.apply_traced(E::Positions{other, positions({"p"})}, lines);
    }
  }
  EXPECT_EQ(dropped_lines(),
            (std::vector<std::string>{
                "[state] ACCOUNTS: 3 accounts listed, the first 2 kept",
                "[state] INSTRUMENTS: 2 symbols held, instruments of further symbols dropped",
                "[state] ACCOUNT_METRICS: metrics of 2 other accounts held, those of further "
                "accounts dropped",
                "[state] ORDERS: orders held back for at most 2 accounts, 2 in all, while no "
                "account is current; further ones dropped",
                "[state] POSITIONS: positions held back for at most 2 accounts, 2 in all, while "
                "no account is current; further ones dropped"}));
}

}  // namespace
}  // namespace quendrix
