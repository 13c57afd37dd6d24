/*
 * Drives AppState through lists of StateEvents and checks the store each sequence leaves.
 * ApplyTest starts each row from AppState::create(), applies the row's events in order and then
 * runs its check, so the order of events is part of what each row tests. The rows cover positions
 * and orders held back per account until an account becomes current, metrics cached per account
 * id, instruments upserted by symbol and used to fill position symbols, quotes merged field by
 * field, and the link-lost flag. The separate tests check that some events leave a store exactly
 * unchanged, and that instruments and positions follow the list as it is now even after it was
 * assigned directly between apply calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "record_builders.h"
#include "state/app_state.h"

namespace quendrix {
namespace {

using E = StateEvent;
using testing::order_of;
using testing::position_of;

// Sets only id and accountCode, the only account fields the checks compare.
AccountInfo account(std::string id, std::optional<std::string> code = std::nullopt) {
  AccountInfo info;
  info.id = std::move(id);
  info.accountCode = std::move(code);
  return info;
}

// Sets only equity, so metrics(5) and metrics(7) differ just in that field.
AccountMetrics metrics(double equity) {
  AccountMetrics m;
  m.equity = equity;
  return m;
}

Instrument instrument(std::optional<std::string> id, std::optional<std::string> symbol,
                      std::optional<std::string> description = std::nullopt) {
  Instrument i;
  i.id = std::move(id);
  i.symbol = std::move(symbol);
  i.description = std::move(description);
  return i;
}

// The parameters run bid, ask, last and then time, and symbol comes first here though it is last
// in the record.
Quote quote(std::string symbol, std::optional<double> bid, std::optional<double> ask,
            std::optional<double> last, std::optional<std::int64_t> time = std::nullopt) {
  return Quote{.bid = bid, .ask = ask, .last = last, .time = time, .symbol = std::move(symbol)};
}

// A missing uid shows as "?" so that the position still counts in the compared list.
std::vector<std::string> uids(const std::vector<Position>& positions) {
  std::vector<std::string> out;
  for (const auto& p : positions) out.push_back(p.uid.value_or("?"));
  return out;
}

std::vector<std::string> order_ids(const std::vector<Order>& orders) {
  std::vector<std::string> out;
  for (const auto& o : orders) out.push_back(o.orderId.value_or("?"));
  return out;
}

// Always lists accounts A and B, and sets a current account only when an id is given, so nullopt
// builds an Accounts event with no current account.
E accounts_with_current(std::optional<std::string> current) {
  std::optional<AccountInfo> info;
  if (current) info = account(*current);
  return E::Accounts{{account("A"), account("B")}, info};
}

// One table row: a name for the listing, the events to apply in order, and the check on the store
// they leave.
struct ApplyCase {
  std::string name;
  std::vector<E> events;
  std::function<void(const AppState&)> check;
  // Test listings show the case's name instead of its bytes.
  friend void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }
};

class ApplyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTest, LeavesTheExpectedStore) {
  AppState state = AppState::create();
  // A fresh store per row keeps earlier rows from leaking into later ones.
  for (const auto& event : GetParam().events) state.apply(event);
  GetParam().check(state);
}

// In the link rows, neither a Tick nor later metrics clear platform_link_lost after a down event,
// and only an up event clears it, even one with data_lost set.
const ApplyCase kCases[] = {
    {"NewStore",
     {},
     [](const AppState& s) {
       EXPECT_EQ(s.status, "Disconnected");
       EXPECT_FALSE(s.current_account);
       EXPECT_FALSE(s.metrics);
       EXPECT_EQ(s.current_account_id(), std::nullopt);
       // With no current account, every id matches, including the empty one.
       EXPECT_TRUE(s.account_matches("anything"));
       EXPECT_TRUE(s.account_matches(""));
     }},
    {"BufferedDataTakenOverWhenFirstAccountBecomesCurrent",
     {E::Positions{"A", {position_of({.uid = "pa", .instrument_id = "7"})}},
      E::Positions{"B", {position_of({.uid = "pb"})}}, E::Orders{"A", {order_of({.id = "oa"})}},
      E::Orders{"B", {order_of({.id = "ob"})}},
      // Arrives after the positions were held back: the take-over still fills the symbol.
      E::Instruments{{instrument("7", "AAPL")}}, accounts_with_current("A")},
     [](const AppState& s) {
       // Before any account is current, the lists for A and B are held in buffers. When A becomes
       // current, its lists move in, B's are dropped and both buffers empty. The symbol AAPL comes
       // from the instrument with id 7, pushed after the positions were held.
       EXPECT_EQ(s.current_account_id(), "A");
       EXPECT_EQ(uids(s.positions), std::vector<std::string>{"pa"});
       EXPECT_EQ(s.positions[0].symbol, "AAPL");
       EXPECT_EQ(order_ids(s.orders), std::vector<std::string>{"oa"});
       EXPECT_TRUE(s.buffered_positions.empty());
       EXPECT_TRUE(s.buffered_orders.empty());
     }},
    {"OtherAccountsHeldListsAreDroppedAtTakeOver",
     {E::Positions{"B", {position_of({.uid = "pb"})}}, E::Orders{"B", {order_of({.id = "ob"})}},
      accounts_with_current("A"), E::AccountSwitched{"B"}},
     [](const AppState& s) {
       // B's held lists were dropped when A became current, so switching to B later finds nothing.
       EXPECT_EQ(s.current_account_id(), "B");
       EXPECT_TRUE(s.positions.empty());
       EXPECT_TRUE(s.orders.empty());
     }},
    {"AccountsWithoutCurrentDropsEveryHeldList",
     {E::Positions{"A", {position_of({.uid = "pa"})}}, accounts_with_current(std::nullopt),
      accounts_with_current("A")},
     [](const AppState& s) {
       // The Accounts event with no current account dropped A's held positions, so A gets none
       // when it becomes current.
       EXPECT_TRUE(s.positions.empty());
       EXPECT_TRUE(s.buffered_positions.empty());
     }},
    {"HeldListReplacedByLaterEventForSameAccount",
     {E::Orders{"A", {order_of({.id = "o1"})}}, E::Orders{"A", {order_of({.id = "o2"})}},
      accounts_with_current("A")},
     [](const AppState& s) { EXPECT_EQ(order_ids(s.orders), std::vector<std::string>{"o2"}); }},
    {"AccountsNamingSameCurrentKeepsData",
     {accounts_with_current("A"), E::AccountMetrics{metrics(5), "A"},
      E::Positions{"A", {position_of({.uid = "p1"})}}, E::Orders{"A", {order_of({.id = "o1"})}},
      E::Accounts{{account("A", "NEW")}, account("A", "NEW")}},
     [](const AppState& s) {
       // The Accounts event names A again, this time with code "NEW". Metrics, positions and
       // orders are kept, while current_account and the account list take the new records.
       EXPECT_EQ(s.metrics, metrics(5));
       EXPECT_EQ(uids(s.positions), std::vector<std::string>{"p1"});
       EXPECT_EQ(order_ids(s.orders), std::vector<std::string>{"o1"});
       EXPECT_EQ(s.current_account, account("A", "NEW"));
       EXPECT_EQ(s.accounts, std::vector<AccountInfo>{account("A", "NEW")});
     }},
    {"AccountsChangingCurrentTakesCachedMetrics",
     {accounts_with_current("A"), E::AccountMetrics{metrics(7), "B"},
      E::Positions{"A", {position_of({.uid = "p1"})}}, accounts_with_current("B")},
     [](const AppState& s) {
       // Changing the current account from A to B clears A's positions and shows the metrics
       // cached earlier for B.
       EXPECT_EQ(s.metrics, metrics(7));
       EXPECT_TRUE(s.positions.empty());
     }},
    {"AccountsWithoutCurrentClearsEverything",
     {accounts_with_current("A"), E::AccountMetrics{metrics(5), "A"},
      E::Positions{"A", {position_of({.uid = "p1"})}}, E::Orders{"A", {order_of({.id = "o1"})}},
      accounts_with_current(std::nullopt)},
     [](const AppState& s) {
       // With no current account, metrics, positions and orders are all cleared, but the list of
       // the two accounts stays.
       EXPECT_FALSE(s.metrics);
       EXPECT_FALSE(s.current_account);
       EXPECT_TRUE(s.positions.empty());
       EXPECT_TRUE(s.orders.empty());
       EXPECT_EQ(s.accounts.size(), 2u);
     }},
    {"OrdersWithEmptyIdWhileNoAccountReplaceDirectly",
     {E::Orders{"", {order_of({.id = "o1"})}}},
     [](const AppState& s) {
       // With no current account, orders for the empty id go straight into orders instead of a
       // buffer.
       EXPECT_EQ(order_ids(s.orders), std::vector<std::string>{"o1"});
       EXPECT_TRUE(s.buffered_orders.empty());
     }},
    {"TwoSingleOrderEventsLeaveOnlyTheSecond",
     {accounts_with_current("A"), E::Orders{"A", {order_of({.id = "o1"})}},
      E::Orders{"A", {order_of({.id = "o2"})}}, E::Orders{"B", {order_of({.id = "other"})}}},
     [](const AppState& s) { EXPECT_EQ(order_ids(s.orders), std::vector<std::string>{"o2"}); }},
    {"PositionsForOtherAccountDropped",
     {accounts_with_current("A"), E::Positions{"A", {position_of({.uid = "p1"})}},
      E::Positions{"B", {position_of({.uid = "p2"})}}},
     [](const AppState& s) { EXPECT_EQ(uids(s.positions), std::vector<std::string>{"p1"}); }},
    {"SwitchToSameIdKeepsDataButReloadsMetricsFromCache",
     {accounts_with_current("A"), E::Positions{"A", {position_of({.uid = "p1"})}},
      E::Orders{"A", {order_of({.id = "o1"})}},
      // Empty id: becomes the metrics but is not cached under A.
      E::AccountMetrics{metrics(5), ""}, E::AccountSwitched{"A"}},
     [](const AppState& s) {
       // Switching to the already current A keeps its positions and orders, and metrics are
       // reloaded from the cache. The empty-id metrics were never cached under A, so metrics end
       // up empty.
       EXPECT_EQ(uids(s.positions), std::vector<std::string>{"p1"});
       EXPECT_EQ(order_ids(s.orders), std::vector<std::string>{"o1"});
       EXPECT_FALSE(s.metrics);
       EXPECT_TRUE(s.metrics_cache.empty());
     }},
    {"SwitchToOtherAccountClearsDataAndShowsItsCachedMetrics",
     {accounts_with_current("A"), E::Positions{"A", {position_of({.uid = "p1"})}},
      E::AccountMetrics{metrics(9), "B"}, E::AccountSwitched{"B"}},
     [](const AppState& s) {
       // Switching to another account clears the positions and shows B's cached metrics(9).
       EXPECT_EQ(s.current_account_id(), "B");
       EXPECT_TRUE(s.positions.empty());
       EXPECT_EQ(s.metrics, metrics(9));
     }},
    {"MetricsForOtherAccountCachedOnly",
     {accounts_with_current("A"), E::AccountMetrics{metrics(1), "A"},
      E::AccountMetrics{metrics(2), "B"}},
     [](const AppState& s) {
       // Metrics for the current account are shown and cached, while those for B are only cached.
       EXPECT_EQ(s.metrics, metrics(1));
       EXPECT_EQ(s.metrics_cache.at("B"), metrics(2));
       EXPECT_EQ(s.metrics_cache.at("A"), metrics(1));
     }},
    {"MetricsWhileNoAccountCurrentAreCachedNotShown",
     {E::AccountMetrics{metrics(3), "A"}, E::AccountMetrics{metrics(4), ""}},
     [](const AppState& s) {
       // With no current account nothing is shown. A's metrics are still cached for later.
       EXPECT_FALSE(s.metrics);
       EXPECT_EQ(s.metrics_cache.at("A"), metrics(3));
     }},
    {"MetricsCachedWhileNoAccountCurrentShownOnceItIs",
     {E::AccountMetrics{metrics(3), "A"}, accounts_with_current("A")},
     [](const AppState& s) { EXPECT_EQ(s.metrics, metrics(3)); }},
    {"MetricsAfterTheCurrentAccountWentAreNotShown",
     {accounts_with_current("A"), accounts_with_current(std::nullopt),
      E::AccountMetrics{metrics(6), "B"}},
     [](const AppState& s) { EXPECT_FALSE(s.metrics); }},
    {"PositionSymbolsFilledFromKnownInstrumentsOnly",
     {E::Instruments{{instrument(std::nullopt, "X"), instrument("1", "AAPL"),
                      instrument("2", std::nullopt), instrument("1", "LATER")}},
      E::Positions{"",
                   {position_of({.uid = "keeps", .symbol = "OWN", .instrument_id = "1"}),
                    position_of({.uid = "fills", .instrument_id = "1"}),
                    position_of({.uid = "absent-symbol", .instrument_id = "2"}),
                    position_of({.uid = "no-match", .instrument_id = "3"}),
                    position_of({.uid = "no-key"})}}},
     [](const AppState& s) {
       // The instrument with no id is skipped. Id 1 is held by both AAPL and LATER, and the
       // position gets AAPL, the first in list order. A position's own symbol is never
       // overwritten. An instrument with no symbol, an unknown id, or a position with no key all
       // leave the symbol absent.
       ASSERT_EQ(s.positions.size(), 5u);
       EXPECT_EQ(s.positions[0].symbol, "OWN");
       EXPECT_EQ(s.positions[1].symbol, "AAPL");
       EXPECT_EQ(s.positions[2].symbol, std::nullopt);
       EXPECT_EQ(s.positions[3].symbol, std::nullopt);
       EXPECT_EQ(s.positions[4].symbol, std::nullopt);
     }},
    {"InstrumentUpsertBySymbol",
     {E::Instruments{{instrument("1", "AAPL", "first"), instrument("2", "MSFT"),
                      instrument("3", std::nullopt, "nameless")}},
      E::Instruments{{instrument("4", "AAPL", "second"), instrument("5", std::nullopt, "other"),
                      instrument("6", "TSLA"), instrument("7", "TSLA", "last")}}},
     [](const AppState& s) {
       // A later AAPL replaces the first one in its place. An absent symbol is matched like any
       // other key, so 5 takes the place of 3. TSLA 6 is appended and then replaced by 7 within
       // the same push.
       std::vector<Instrument> expected{instrument("4", "AAPL", "second"), instrument("2", "MSFT"),
                                        instrument("5", std::nullopt, "other"),
                                        instrument("7", "TSLA", "last")};
       EXPECT_EQ(s.instruments, expected);
     }},
    {"QuotesMergeFieldByField",
     {E::PriceUpdate{quote("AAPL", std::nullopt, std::nullopt, 10.5)},
      E::PriceUpdate{quote("AAPL", 10.0, std::nullopt, std::nullopt, 42)},
      E::PriceUpdate{quote("AAPL", std::nullopt, 11.0, 10.75)},
      E::PriceUpdate{quote("MSFT", 1.0, std::nullopt, std::nullopt)}},
     [](const AppState& s) {
       ASSERT_NE(s.quotes.find("AAPL"), nullptr);
       ASSERT_NE(s.quotes.find("MSFT"), nullptr);
       // Set fields overwrite and absent ones keep their earlier values. The bid of 10.0 and the
       // time of 42 come from the second update, and the ask of 11.0 and the last of 10.75 from
       // the third, which replaces the first update's 10.5.
       EXPECT_EQ(*s.quotes.find("AAPL"), quote("AAPL", 10.0, 11.0, 10.75, 42));
       EXPECT_EQ(*s.quotes.find("MSFT"), quote("MSFT", 1.0, std::nullopt, std::nullopt));
     }},
    {"ShortLocateDestinationsReplaced",
     {E::ShortLocateDestinations{{"A", "B"}}, E::ShortLocateDestinations{{"C"}}},
     [](const AppState& s) {
       // Each event replaces the whole list rather than adding to it.
       EXPECT_EQ(s.short_locate_destinations, std::vector<std::string>{"C"});
     }},
    {"PlatformLinkLostStaysLostUntilItIsBack",
     {E::PlatformLink{.up = false, .notice = "1100 lost"}, E::Tick{},
      E::AccountMetrics{metrics(1), ""}},
     [](const AppState& s) { EXPECT_TRUE(s.platform_link_lost); }},
    {"PlatformLinkBackWithDataLost",
     {E::PlatformLink{.up = false, .notice = "1100 lost"},
      E::PlatformLink{.up = true, .data_lost = true, .notice = "1101 restored - data lost."}},
     [](const AppState& s) { EXPECT_FALSE(s.platform_link_lost); }},
};

// Each case's name becomes the test name, so names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Events that must leave a populated store exactly as it was.
TEST(ApplyUnchanged, TickUnknownSwitchAndStatus) {
  AppState state = AppState::create();
  state.status = "Connected";
  state.apply(accounts_with_current("A"));
  state.apply(E::AccountMetrics{metrics(4), "A"});
  state.apply(E::Positions{"A", {position_of({.uid = "p1"})}});
  state.apply(E::PriceUpdate{quote("AAPL", 1.0, 2.0, 1.5)});
  // The snapshot is compared with the whole store after each event, so any changed field fails the
  // check.
  const AppState before = state;

  state.apply(E::Tick{});
  EXPECT_EQ(state, before);
  // Switching to an id that is not in the account list is ignored, as is switching to an empty id.
  state.apply(E::AccountSwitched{"nobody"});
  EXPECT_EQ(state, before);
  state.apply(E::AccountSwitched{""});
  EXPECT_EQ(state, before);
  // Status is not touched by any of these events.
  EXPECT_EQ(state.status, "Connected");
}

// The store keeps where each symbol sits between events; a list replaced
// behind its back by a shorter one must still be upserted by symbol, never
// written past its end.
TEST(ApplyInstruments, ListChangedOutsideApplyIsStillUpsertedBySymbol) {
  // In each row, the first push records AAPL and MSFT. The list is then assigned directly, and
  // TSLA must be appended to the list as it now is. In the shrunk row that is [9 MSFT], so the
  // result is [9 MSFT, 3 TSLA].
  const struct {
    const char* name;
    std::vector<Instrument> replaced_by;
    std::vector<Instrument> expected;
  } cases[] = {
      {"shrunk",
       {instrument("9", "MSFT")},
       {instrument("9", "MSFT"), instrument("3", "TSLA", "new")}},
      {"emptied", {}, {instrument("3", "TSLA", "new")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state = AppState::create();
    state.apply(E::Instruments{{instrument("1", "AAPL"), instrument("2", "MSFT")}});
    // Assigning the field skips apply, so any position apply kept for a symbol is now stale.
    state.instruments = c.replaced_by;
    state.apply(E::Instruments{{instrument("3", "TSLA", "new")}});
    EXPECT_EQ(state.instruments, c.expected);
  }
}

// The store keeps where each instrument id sits between events; a position
// must get the symbol a scan of the list as it is now would give, after an
// instrument took another's place or the list changed behind its back.
TEST(ApplyPositions, SymbolFollowsTheInstrumentsAsTheyAreNow) {
  using Symbols = std::vector<std::optional<std::string>>;
  // Each row gives the instrument pushes in order, an optional direct replacement of the list, the
  // instrument ids of the positions, and the symbols expected in the same order. In "list shrunk",
  // [1 AAPL, 2 MSFT] becomes [2 MSFT], so id 1 finds nothing and id 2 gets MSFT.
  const struct {
    const char* name;
    std::vector<std::vector<Instrument>> pushes;
    std::optional<std::vector<Instrument>> replaced_by;
    std::vector<std::string> ids;
    Symbols symbols;
  } cases[] = {
      {"symbol's entry takes a new id",
       {{instrument("1", "AAPL")}, {instrument("7", "AAPL")}},
       std::nullopt,
       {"1", "7"},
       {std::nullopt, "AAPL"}},
      {"id held twice passes to its later entry",
       {{instrument("1", "AAPL"), instrument("1", "MSFT")}, {instrument("9", "AAPL")}},
       std::nullopt,
       {"1", "9"},
       {"MSFT", "AAPL"}},
      {"id taken by an earlier entry, then given up",
       {{instrument("5", "AAPL"), instrument("1", "MSFT")}, {instrument("1", "AAPL")}},
       std::nullopt,
       {"1", "5"},
       {"AAPL", std::nullopt}},
      {"earlier entry gives the id back",
       {{instrument("5", "AAPL"), instrument("1", "MSFT")},
        {instrument("1", "AAPL")},
        {instrument("6", "AAPL")}},
       std::nullopt,
       {"1", "6"},
       {"MSFT", "AAPL"}},
      {"list emptied",
       {{instrument("1", "AAPL")}},
       std::vector<Instrument>{},
       {"1"},
       {std::nullopt}},
      {"list shrunk",
       {{instrument("1", "AAPL"), instrument("2", "MSFT")}},
       std::vector<Instrument>{instrument("2", "MSFT")},
       {"1", "2"},
       {std::nullopt, "MSFT"}},
      {"list of the same length replaced",
       {{instrument("1", "AAPL")}},
       std::vector<Instrument>{instrument("2", "MSFT")},
       {"1", "2"},
       {std::nullopt, "MSFT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state = AppState::create();
    // In "earlier entry gives the id back", the list becomes [5 AAPL, 1 MSFT], then [1 AAPL, 1
    // MSFT], then [6 AAPL, 1 MSFT], so id 1 ends on MSFT.
    for (const auto& push : c.pushes) state.apply(E::Instruments{push});
    // A first push fills the index before the list changes.
    state.apply(E::Positions{"", {position_of({.instrument_id = "1"})}});
    // The replacement comes after a positions event has already read the list, so the store holds
    // lookups from the old list.
    if (c.replaced_by) state.instruments = *c.replaced_by;
    std::vector<Position> positions;
    for (const auto& id : c.ids) positions.push_back(position_of({.instrument_id = id}));
    // With no current account, positions for the empty id replace the list directly.
    state.apply(E::Positions{"", positions});
    Symbols symbols;
    for (const auto& p : state.positions) symbols.push_back(p.symbol);
    EXPECT_EQ(symbols, c.symbols);
  }
}

}  // namespace
}  // namespace quendrix
