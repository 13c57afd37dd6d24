/*
 * Checks the trace lines that AppState writes while it applies one event. Each LinesCase holds
 * setup events, the one event to trace and the exact lines expected, in order. The parameterized
 * test builds a fresh state, replays the setup with apply, then applies the last event with
 * apply_traced and compares the collected lines. The cases cover accounts, switching, metrics,
 * instruments, prices, locate destinations, the platform link, and events that write nothing.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "record_builders.h"
#include "state/app_state.h"

namespace quendrix {
namespace {

using E = StateEvent;
using testing::account;

// One case: the events applied first without tracing, the traced event, and the lines it must
// produce. The name also serves as the test's name.
struct LinesCase {
  std::string name;
  std::vector<E> setup;
  E event;
  std::vector<std::string> lines;
  // Makes gtest print only the case name on a failure, rather than the struct's raw bytes.
  friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class DebugLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(DebugLinesTest, WritesTheLinesInOrder) {
  AppState state = AppState::create();
  // Setup goes through apply, so only the final event's lines are compared. In
  // FirstAccountsWithBufferedData, positions and orders arrive before any account and are reported
  // only once the Accounts event takes them in.
  for (const auto& event : GetParam().setup) state.apply(event);
  std::vector<std::string> lines;
  // The vector starts empty, so the comparison checks the count of lines as well as their text. An
  // empty expected list asserts that the event writes nothing.
  state.apply_traced(GetParam().event, lines);
  EXPECT_EQ(lines, GetParam().lines);
}

// Sets both the symbol and the extra field map, so the line shows Some(...) for each; a default
// Instrument{} shows None for both.
Instrument instrument_with_fields() {
  Instrument i;
  i.symbol = "AAPL";
  i.additionalFields = std::map<std::string, std::string>{{"isin", "US0378331005"}};
  return i;
}

// openPl is left unset and appears as None. A dayClosedPl of -0.00001 lies below 0.0001, so it is
// written as -1e-5, while 2500.5 keeps its fixed form.
AccountMetrics figures() {
  AccountMetrics m;
  m.equity = 1000.0;
  m.stockBuyingPower = 2500.5;
  m.dayClosedPl = -0.00001;
  return m;
}

// Ids such as A"1, Z\n and tab\t exercise escaping. Inside Some("...") a quote is escaped. A plain
// id, as in "account A"1" or new=Z\n, keeps its quote but still has its control character escaped.
const LinesCase kCases[] = {
    {"FirstAccountsWithBufferedData",
     {E::Positions{"A\"1", {testing::position_of({.instrument_id = "9"}), Position{}}},
      E::Orders{"A\"1", {Order{}}}},
     E::Accounts{{account("A\"1"), account("B")}, account("A\"1")},
     {R"([state] ACCOUNTS: old_current=None new_current=Some("A\"1") available=2)",
      "[state] Account changed \xe2\x80\x94 metrics_cached=false",
      "[state] Applying 2 buffered positions for account A\"1",
      "[state] Applying 1 buffered orders for account A\"1"}},
    {"AccountsNamingTheSameCurrent",
     {E::Accounts{{account("A")}, account("A")}},
     E::Accounts{{account("A")}, account("A")},
     {R"([state] ACCOUNTS: old_current=Some("A") new_current=Some("A") available=1)"}},
    {"SwitchFound",
     {E::Accounts{{account("A"), account("B")}, account("A")}, E::AccountMetrics{figures(), "B"}},
     E::AccountSwitched{"B"},
     {R"([state] ACCOUNT_SWITCHED: old=Some("A") new=B)",
      "[state] Switched to account B, same=false, metrics_cached=true"}},
    {"SwitchNotFoundWithControlCharacters",
     {},
     E::AccountSwitched{"Z\n"},
     {R"([state] ACCOUNT_SWITCHED: old=None new=Z\n)",
      R"([state] ACCOUNT_SWITCHED: account Z\n not found in accounts list)"}},
    {"MetricsMatching",
     {E::Accounts{{account("A")}, account("A")}},
     E::AccountMetrics{figures(), ""},
     {R"([state] ACCOUNT_METRICS accountId="" current=Some("A") matches=true)",
      "[state] Metrics values: equity=Some(1000.0) bp=Some(2500.5) openPl=None "
      "dayRpl=Some(-1e-5)"}},
    {"MetricsForAnotherAccount",
     {E::Accounts{{account("A")}, account("A")}},
     E::AccountMetrics{figures(), "B"},
     {R"([state] ACCOUNT_METRICS accountId="B" current=Some("A") matches=false)"}},
    {"Instruments",
     {},
     E::Instruments{{instrument_with_fields(), Instrument{}}},
     {R"([state] INSTRUMENT sym=Some("AAPL") additionalFields=Some({"isin": "US0378331005"}))",
      "[state] INSTRUMENT sym=None additionalFields=None"}},
    {"PriceUpdate",
     {},
     E::PriceUpdate{Quote{.bid = 1.0, .ask = std::nullopt, .last = 1e16, .symbol = "BRK.A"}},
     {"[state] PRICE_UPDATE symbol=BRK.A bid=Some(1.0) ask=None last=Some(1e16)"}},
    {"ShortLocateDestinations",
     {},
     E::ShortLocateDestinations{{"LOC1", "tab\t"}},
     {R"([state] SHORT_LOCATE_DESTINATIONS: ["LOC1", "tab\t"])"}},
    {"PlatformLink",
     {},
     E::PlatformLink{.up = true, .data_lost = true, .notice = "1101 \"restored\""},
     {R"([state] PLATFORM_LINK up=true data_lost=true notice="1101 \"restored\"")"}},
    {"SilentEvents", {}, E::Tick{}, {}},
    {"OrdersAndPositionsAreSilent", {}, E::Orders{"A", {Order{}}}, {}},
};

// The case name becomes the test's name suffix, so each name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DebugLinesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quendrix
