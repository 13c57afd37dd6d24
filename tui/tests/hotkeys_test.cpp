/*
 * Drives App::handle_hotkey against a FakeBroker and checks the calls it records and the status
 * line it leaves. The Terminal fixture builds a connected app on EURUSD with a shown account, and
 * each case sets quotes and positions before one key press. hotkey_price is also tested alone: the
 * side of the quote for the direction, last as the fallback, the offset added at decimal
 * precision, and any figure at or below zero or not finite treated as missing. The last test reads
 * the debug log back to check one line per action sent.
 */
#include "app/keys/hotkeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_harness.h"
#include "debug_log.h"
#include "fake_broker.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

using term::KeyEvent;
using testing::position;

// The key pressed in most tests; it is meant to match the "Shift+!" chord that bang gives every
// binding.
const KeyEvent kBang = KeyEvent::character(U'!');

// Builds a quote for EURUSD in which any of the three figures may be absent, to reach each
// fallback.
Quote quote(std::optional<double> bid, std::optional<double> ask, std::optional<double> last) {
  Quote q;
  q.bid = bid;
  q.ask = ask;
  q.last = last;
  q.symbol = "EURUSD";
  return q;
}

// A binding on the one chord; an unset quantity or offset leaves the action's default, which the
// cases show as a quantity of 1 and no offset.
HotkeyBinding bang(std::string action, std::optional<double> quantity = std::nullopt,
                   std::optional<double> offset = std::nullopt) {
  return {"Shift+!", std::move(action), quantity, offset};
}

// Every order and close names the account the header shows.
constexpr const char* kShownAccount = "4411002";

// The call a limit order is expected to record, every argument as text: the shown account, the
// price wrapped as Some(...), DAY, and None for the last two fields.
BrokerCall placed(std::string side, std::string quantity, std::string price) {
  return {"place_order",
          {kShownAccount, "EURUSD", std::move(side), "LIMIT", std::move(quantity),
           "Some(" + price + ")", "DAY", "None", "None"}};
}

// The call a whole close is expected to record, naming the position by id.
BrokerCall closed(std::string id) {
  return {"close_position", {kShownAccount, std::move(id), "EURUSD"}};
}

// A connected terminal on EURUSD with the given bindings.
struct Terminal {
  // Shared, so the app's broker_handle and the test hold one broker and read the same recorded
  // calls.
  std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
  App app = App::create(Config{}, AppServices{});

  // status_line starts as "before", so a key that does nothing shows as an unchanged line.
  explicit Terminal(std::vector<HotkeyBinding> bindings) {
    app.app_config.hotkeys = std::move(bindings);
    app.broker_handle = broker;
    app.app_state.current_account = AccountInfo{.id = kShownAccount};
    app.active_symbol = "EURUSD";
    app.status_line = "before";
  }
  // Clears every quote first, so nullopt leaves the symbol with no quote at all.
  void set_quote(std::optional<Quote> q) {
    app.app_state.quotes.clear();
    if (q) app.app_state.quotes.update(*q);
  }
};

TEST(HotkeyPrice, SideOfTheQuoteThenLastPlusOffset) {
  const struct {
    std::optional<Quote> quote;
    bool buy;
    std::optional<double> offset;
    std::optional<double> expected;
  } cases[] = {
      {quote(1.1, 1.2, 1.15), true, std::nullopt, 1.2},
      {quote(1.1, 1.2, 1.15), false, std::nullopt, 1.1},
      {quote(1.1, std::nullopt, 1.15), true, std::nullopt, 1.15},
      {quote(std::nullopt, 1.2, 1.15), false, std::nullopt, 1.15},
      {quote(1.1, std::nullopt, std::nullopt), true, std::nullopt, std::nullopt},
      {quote(std::nullopt, 1.2, std::nullopt), false, std::nullopt, std::nullopt},
      {quote(std::nullopt, std::nullopt, 7.0), true, 0.5, 7.5},
      {std::nullopt, true, 0.05, std::nullopt},
      // A figure of zero or below, or not finite, is no figure.
      {quote(1.1, 0.0, 1.15), true, std::nullopt, 1.15},
      {quote(-1.0, 1.2, 1.15), false, std::nullopt, 1.15},
      {quote(NAN, 1.2, INFINITY), false, std::nullopt, std::nullopt},
      {quote(0.0, 0.0, 0.0), true, 0.05, std::nullopt},
      {quote(-1.0, -1.0, -1.0), false, 0.05, std::nullopt},
      // The sum at the decimals of the quote and the offset, not binary's.
      {quote(1.1, 1.2, 1.15), false, 0.05, 1.15},
      {quote(1.1, 1.2, 1.15), true, -0.25, 0.95},
      {quote(2331.05, 2331.45, 2331.25), false, 0.05, 2331.1},
      {quote(1.08467, 1.0847, 1.0), false, 0.0001, 1.08477},
      {quote(10.1, 10.2, 10.15), false, 0.000001, 10.100001},
      {quote(1e308, 1e308, 1e308), true, 0.05, 1e308},
  };
  // Another symbol's quote is always present, so a missing EURUSD quote must not be filled from
  // it.
  for (const auto& c : cases) {
    AppState state;
    if (c.quote) state.quotes.update(*c.quote);
    Quote other = quote(9, 9, 9);
    other.symbol = "OTHER";
    state.quotes.update(other);
    // For example, bid 2331.05 plus 0.05 must give exactly 2331.1, not the binary sum with its
    // trailing digits, and 1e308 plus 0.05 stays 1e308.
    EXPECT_EQ(hotkey_price(state, "EURUSD", c.buy, c.offset), c.expected)
        << (c.expected ? *c.expected : -1);
  }
}

TEST(Hotkeys, LimitOrdersSendTheQuoteAndShowTheAnswer) {
  // The broker gets whole numbers with ".0", as in "2.0", while the status line uses the short
  // form, "×2"; 1e308 goes out as "1e308" but is shown as "1e+308".
  const std::optional<Quote> full = quote(1.2, 1.2345, 1.22);
  const struct {
    HotkeyBinding binding;
    std::optional<Quote> quote;
    std::vector<BrokerCall> calls;
    std::string status;
  } cases[] = {
      {bang("limit_buy", 2.0),
       full,
       {placed("BUY", "2.0", "1.2345")},
       "Buy EURUSD ×2 @ 1.2345 → order placed"},
      {bang("limit_buy"),
       full,
       {placed("BUY", "1.0", "1.2345")},
       "Buy EURUSD ×1 @ 1.2345 → order placed"},
      {bang("limit_sell", 2.5, 0.05),
       quote(1.1, 1.2, 1.15),
       {placed("SELL", "2.5", "1.15")},
       "Sell EURUSD ×2.5 @ 1.15 → order placed"},
      {bang("limit_buy", 0.5),
       quote(1.08457, 1.08467, std::nullopt),
       {placed("BUY", "0.5", "1.08467")},
       "Buy EURUSD ×0.5 @ 1.08467 → order placed"},
      {bang("limit_sell", 1.0, -0.5),
       quote(100, 101, 100.5),
       {placed("SELL", "1.0", "99.5")},
       "Sell EURUSD ×1 @ 99.5 → order placed"},
      {bang("limit_buy"),
       quote(1.2, std::nullopt, 1.3),
       {placed("BUY", "1.0", "1.3")},
       "Buy EURUSD ×1 @ 1.3 → order placed"},
      {bang("limit_buy", 9007199254740991.0),
       full,
       {placed("BUY", "9007199254740991.0", "1.2345")},
       "Buy EURUSD ×9007199254740991 @ 1.2345 → order placed"},
      {bang("limit_sell", 1.0, 0.05),
       quote(2331.05, 2331.45, 2331.25),
       {placed("SELL", "1.0", "2331.1")},
       "Sell EURUSD ×1 @ 2331.1 → order placed"},
      {bang("limit_buy"),
       quote(1e308, 1e308, 1e308),
       {placed("BUY", "1.0", "1e308")},
       "Buy EURUSD ×1 @ 1e+308 → order placed"},
      // Quotes of zero and below are no quotes.
      {bang("limit_buy"), quote(0, 0, 0), {}, "No quote for EURUSD — press r"},
      {bang("limit_sell", 1.0, 0.05), quote(0, 0, 0), {}, "No quote for EURUSD — press r"},
      {bang("limit_buy"), quote(-1, -1, -1), {}, "No quote for EURUSD — press r"},
      {bang("limit_sell", 1.0, 0.05), quote(-1, -1, -1), {}, "No quote for EURUSD — press r"},
      {bang("limit_buy"), std::nullopt, {}, "No quote for EURUSD — press r"},
      {bang("limit_buy"),
       quote(1.2, std::nullopt, std::nullopt),
       {},
       "No quote for EURUSD — press r"},
      {bang("limit_sell"),
       quote(std::nullopt, 1.2, std::nullopt),
       {},
       "No quote for EURUSD — press r"},
      // Numbers that must never reach the broker.
      {bang("limit_buy", 0.0),
       full,
       {},
       "Order quantity 0 is not a positive number — nothing sent"},
      {bang("limit_sell", -1.0),
       full,
       {},
       "Order quantity -1 is not a positive number — nothing sent"},
      {bang("limit_buy", NAN),
       full,
       {},
       "Order quantity NaN is not a positive number — nothing sent"},
      {bang("limit_buy", INFINITY),
       full,
       {},
       "Order quantity inf is not a positive number — nothing sent"},
      {bang("limit_buy", 1.0, INFINITY),
       full,
       {},
       "Limit price inf for EURUSD is not a finite number — nothing sent"},
      {bang("limit_sell", 1.0, NAN),
       full,
       {},
       "Limit price NaN for EURUSD is not a finite number — nothing sent"},
      {bang("limit_sell", 1.0, -1.2),
       full,
       {},
       "Limit price 0 for EURUSD is not above zero — nothing sent"},
      {bang("limit_sell", 1.0, -2.5),
       full,
       {},
       "Limit price -1.3 for EURUSD is not above zero — nothing sent"},
      // Past 2^53 - 1 neighbouring whole numbers merge: 2^53 + 1 would go out as 2^53.
      {bang("limit_buy", 9007199254740992.0),
       full,
       {},
       "Order quantity 9007199254740992 is above 9007199254740991, the largest sent exactly — "
       "nothing sent"},
      {bang("limit_buy", 1e25),
       full,
       {},
       "Order quantity 1e+25 is above 9007199254740991, the largest sent exactly — nothing sent"},
  };
  // Each case gets a fresh Terminal, so recorded calls and status never carry over between cases.
  for (const auto& c : cases) {
    Terminal t({c.binding});
    t.set_quote(c.quote);
    t.app.handle_hotkey(kBang);
    EXPECT_EQ(t.broker->calls(), c.calls) << c.status;
    EXPECT_EQ(t.app.status_line, c.status);
  }
}

// TWS sends this terminal no quotes: "press r" would send the trader round in
// circles.
TEST(Hotkeys, PriceHotkeysOnIbkrSayThereAreNoQuotes) {
  // All three actions priced from a quote are refused before any call on this broker label, even
  // close_half with a position held.
  for (const char* action : {"limit_buy", "limit_sell", "close_half"}) {
    Terminal t({bang(action)});
    // The fake broker is replaced by one with this label and the app is pointed at it, with a
    // matching broker_label.
    t.broker = std::make_shared<FakeBroker>("ibkr");
    t.app.broker_handle = t.broker;
    t.app.broker_label = "ibkr";
    t.app.app_state.positions = {position("EURUSD", "P1", 3.0)};
    t.app.handle_hotkey(kBang);
    EXPECT_EQ(t.broker->calls(), std::vector<BrokerCall>{}) << action;
    EXPECT_EQ(t.app.status_line, "IBKR gives no quotes here — price hotkeys do not work on IBKR")
        << action;
  }
}

TEST(Hotkeys, CloseHalfSellsLongsBuysBackShortsAtTheirSide) {
  // Longs sell at the bid and shorts buy at the ask, falling back to last: -3 with no ask buys 1.5
  // at 10.5. The broker gets "10.0" while the status shows "@ 10".
  const std::optional<Quote> full = quote(10, 11, 10.5);
  const std::string sent = " → order placed";
  const struct {
    std::optional<double> held;
    std::optional<Quote> quote;
    std::vector<BrokerCall> calls;
    std::string status;
  } cases[] = {
      {3, full, {placed("SELL", "1.5", "10.0")}, "Close ½ EURUSD: SELL 1.5 @ 10" + sent},
      {10, full, {placed("SELL", "5.0", "10.0")}, "Close ½ EURUSD: SELL 5 @ 10" + sent},
      {1, full, {placed("SELL", "0.5", "10.0")}, "Close ½ EURUSD: SELL 0.5 @ 10" + sent},
      {-4, full, {placed("BUY", "2.0", "11.0")}, "Close ½ EURUSD: BUY 2 @ 11" + sent},
      // Never more than the position: a half below 1 stays a half.
      {0.5, full, {placed("SELL", "0.25", "10.0")}, "Close ½ EURUSD: SELL 0.25 @ 10" + sent},
      {0.01, full, {placed("SELL", "0.005", "10.0")}, "Close ½ EURUSD: SELL 0.005 @ 10" + sent},
      {-0.5, full, {placed("BUY", "0.25", "11.0")}, "Close ½ EURUSD: BUY 0.25 @ 11" + sent},
      // Flat, absent or not a number: there is nothing to halve.
      {0, full, {}, "No open position in EURUSD"},
      {std::nullopt, full, {}, "No open position in EURUSD"},
      {NAN, full, {}, "No open position in EURUSD"},
      {INFINITY, full, {}, "No open position in EURUSD"},
      {-3,
       quote(10, std::nullopt, 10.5),
       {placed("BUY", "1.5", "10.5")},
       "Close ½ EURUSD: BUY 1.5 @ 10.5" + sent},
      {3, std::nullopt, {}, "No quote for EURUSD — press r"},
      {-3, quote(10, std::nullopt, std::nullopt), {}, "No quote for EURUSD — press r"},
      {3, quote(0, 0, 0), {}, "No quote for EURUSD — press r"},
      {-3, quote(-1, -1, -1), {}, "No quote for EURUSD — press r"},
      {3,
       quote(10.25, 11, 10.5),
       {placed("SELL", "1.5", "10.25")},
       "Close ½ EURUSD: SELL 1.5 @ 10.25" + sent},
  };
  for (const auto& c : cases) {
    // The binding's quantity and offset play no part in a close.
    Terminal t({bang("close_half", 7.0, 1.0)});
    t.set_quote(c.quote);
    // The third argument of position is the held quantity, which may be absent or not finite.
    t.app.app_state.positions = {position("EURUSD", "P1", c.held)};
    t.app.handle_hotkey(kBang);
    EXPECT_EQ(t.broker->calls(), c.calls) << c.status;
    EXPECT_EQ(t.app.status_line, c.status);
  }
}

TEST(Hotkeys, CloseHalfRoundsDownToTheQuantityStep) {
  const struct {
    double held;
    std::optional<double> instrument_step;
    std::optional<double> broker_step;
    std::string quantity;
    std::string status;
  } cases[] = {
      {-3, 1.0, std::nullopt, "1.0", "Close ½ EURUSD: BUY 1 @ 11 → order placed"},
      {7, 0.5, std::nullopt, "3.5", "Close ½ EURUSD: SELL 3.5 @ 10 → order placed"},
      {0.6, 0.1, std::nullopt, "0.3", "Close ½ EURUSD: SELL 0.3 @ 10 → order placed"},
      {0.5, 0.01, std::nullopt, "0.25", "Close ½ EURUSD: SELL 0.25 @ 10 → order placed"},
      // A half that rounds to nothing closes the whole position.
      {1, 1.0, std::nullopt, "1.0", "Close ½ EURUSD: SELL 1 @ 10 → order placed"},
      {0.01, 0.01, std::nullopt, "0.01", "Close ½ EURUSD: SELL 0.01 @ 10 → order placed"},
      // Whole shares where the broker trades only those; the instrument's own step first.
      {7, std::nullopt, 1.0, "3.0", "Close ½ EURUSD: SELL 3 @ 10 → order placed"},
      {-1, std::nullopt, 1.0, "1.0", "Close ½ EURUSD: BUY 1 @ 11 → order placed"},
      {7, 0.5, 1.0, "3.5", "Close ½ EURUSD: SELL 3.5 @ 10 → order placed"},
  };
  // For example, 7 held at step 0.5 halves to 3.5, already on the step, but at a broker step of 1
  // it rounds down to 3; 1 held at step 1 halves to 0.5, rounds to 0, and so the whole 1 is
  // closed.
  for (const auto& c : cases) {
    Terminal t({bang("close_half")});
    t.set_quote(quote(10, 11, 10.5));
    // The broker's step is set per case; in the last case the instrument's 0.5 is used over the
    // broker's 1.0.
    t.broker->edit_script([&](FakeBrokerScript& script) { script.quantity_step = c.broker_step; });
    // An instrument with a large step for another symbol checks that only EURUSD's own instrument
    // is read.
    Instrument other;
    other.symbol = "GBPUSD";
    other.quantityIncrement = 1000.0;
    Instrument own;
    own.symbol = "EURUSD";
    own.quantityIncrement = c.instrument_step;
    t.app.app_state.instruments = {other, own};
    t.app.app_state.positions = {position("EURUSD", "P1", c.held)};
    t.app.handle_hotkey(kBang);
    const std::string side = c.held < 0 ? "BUY" : "SELL";
    EXPECT_EQ(t.broker->calls(),
              std::vector<BrokerCall>{placed(side, c.quantity, c.held < 0 ? "11.0" : "10.0")})
        << c.status;
    EXPECT_EQ(t.app.status_line, c.status);
  }
}

TEST(Hotkeys, ClosesActOnTheHighlightedPositionOfTheSymbol) {
  // A hedging account: two EURUSD positions, each its own.
  const std::vector<Position> hedged = {position("GBPUSD", "P0", 1.0),
                                        position("EURUSD", "501", 10000.0),
                                        position("EURUSD", "504", -4000.0)};
  const struct {
    std::string name;
    std::vector<Position> positions;
    std::optional<std::size_t> highlighted;
    std::vector<BrokerCall> close_calls;
    std::vector<BrokerCall> half_calls;
    std::string close_status;
  } cases[] = {
      {"the short highlighted",
       hedged,
       2,
       {closed("504")},
       {placed("BUY", "2000.0", "11.0")},
       "Closing EURUSD"},
      {"the long highlighted",
       hedged,
       1,
       {closed("501")},
       {placed("SELL", "5000.0", "10.0")},
       "Closing EURUSD"},
      {"another symbol highlighted", hedged, 0, {}, {}, "2 positions in EURUSD — select one"},
      {"none highlighted", hedged, std::nullopt, {}, {}, "2 positions in EURUSD — select one"},
      {"the only one of the symbol",
       {position("GBPUSD", "P0", 1.0), position("EURUSD", "P2", 6.0)},
       0,
       {closed("P2")},
       {placed("SELL", "3.0", "10.0")},
       "Closing EURUSD"},
  };
  // Both close actions run on every case; with two EURUSD positions the highlighted row decides,
  // and a highlighted row of another symbol, or none, sends nothing.
  for (const auto& c : cases) {
    for (const std::string action : {"close_position", "close_half"}) {
      Terminal t({bang(action)});
      t.set_quote(quote(10, 11, 10.5));
      t.app.app_state.positions = c.positions;
      // select_position_row takes an index into positions, or nullopt for no highlighted row.
      t.app.select_position_row(c.highlighted);
      t.app.handle_hotkey(kBang);
      const bool whole = action == "close_position";
      EXPECT_EQ(t.broker->calls(), whole ? c.close_calls : c.half_calls) << c.name << " " << action;
      // A close_half that sends leaves its order text as the status rather than "Closing EURUSD",
      // so the status is checked only for a whole close or when nothing went out.
      if (whole || c.half_calls.empty()) {
        EXPECT_EQ(t.app.status_line, c.close_status) << c.name;
      }
    }
  }
}

TEST(Hotkeys, ClosePositionSendsThePositionsId) {
  const struct {
    std::vector<Position> positions;
    std::string id;
  } cases[] = {
      {{position("EURUSD", "P1", 1.0)}, "P1"},
      {{position("EURUSD", std::nullopt, 1.0, "CODE")}, "CODE"},
      {{position("EURUSD", "P1", 1.0, "CODE")}, "P1"},
      {{position("EURUSD", std::nullopt, 1.0)}, ""},
      {{position("EURUSD", "FLAT", 0.0)}, "FLAT"},
      {{position("GBPUSD", "P0", 1.0), position("EURUSD", "P2", 1.0)}, "P2"},
  };
  // From the cases, the id is sent over the fourth argument, the code, which is used only when the
  // id is absent; with neither, an empty id goes out, and a flat position is still closed by its
  // id.
  for (const auto& c : cases) {
    // No quote is set, since a whole close needs none, and the binding's quantity of 3 plays no
    // part.
    Terminal t({bang("close_position", 3.0)});
    t.app.app_state.positions = c.positions;
    t.app.handle_hotkey(kBang);
    EXPECT_EQ(t.broker->calls(), std::vector<BrokerCall>{closed(c.id)}) << c.id;
    EXPECT_EQ(t.app.status_line, "Closing EURUSD");
  }
}

TEST(Hotkeys, CloseActionsWithoutAPositionOfTheSymbolSendNothing) {
  // Matching is exact: a lower-case symbol does not count as EURUSD.
  const std::vector<Position> no_match[] = {
      {},
      {position("GBPUSD", "P1", 1.0)},
      {position("eurusd", "P1", 1.0)},
      {position(std::nullopt, "P1", 1.0, "EURUSD")},  // only the symbol field counts
  };
  for (const std::string action : {"close_half", "close_position"}) {
    for (const auto& positions : no_match) {
      Terminal t({bang(action)});
      t.set_quote(quote(10, 11, 10.5));
      t.app.app_state.positions = positions;
      t.app.handle_hotkey(kBang);
      EXPECT_TRUE(t.broker->calls().empty()) << action;
      EXPECT_EQ(t.app.status_line, "No open position in EURUSD") << action;
    }
  }
}

TEST(Hotkeys, BrokerErrorsShowTheirDisplayText) {
  const struct {
    std::string action;
    std::string status;
  } cases[] = {
      {"limit_buy", "Buy error: config error: refused"},
      {"limit_sell", "Sell error: config error: refused"},
      {"close_half", "Close ½ error: config error: refused"},
      {"close_position", "Close error: config error: refused"},
  };
  // Both broker calls are scripted to fail; each action still records exactly one call, and the
  // status puts the action's word before the error's display text.
  for (const auto& c : cases) {
    Terminal t({bang(c.action)});
    t.broker->edit_script([](FakeBrokerScript& script) {
      script.place_order = std::unexpected(CoreError::config("refused"));
      script.close_position = std::unexpected(CoreError::config("refused"));
    });
    t.set_quote(quote(10, 11, 10.5));
    t.app.app_state.positions = {position("EURUSD", "P1", 4.0)};
    t.app.handle_hotkey(kBang);
    EXPECT_EQ(t.broker->calls().size(), 1u) << c.action;
    EXPECT_EQ(t.app.status_line, c.status);
  }
}

TEST(Hotkeys, GuardsRunBeforeAnyAction) {
  const struct {
    std::string name;
    std::vector<HotkeyBinding> bindings;
    std::optional<std::string> symbol;
    KeyEvent key;
    bool connected;
    std::string status;
  } cases[] = {
      {"no active symbol",
       {bang("nonsense")},
       std::nullopt,
       kBang,
       true,
       "No active symbol — navigate to a position or order first"},
      {"empty active symbol",
       {bang("limit_buy")},
       "",
       kBang,
       true,
       "No active symbol — navigate to a position or order first"},
      {"unknown action",
       {bang("Limit_Buy")},
       "EURUSD",
       kBang,
       true,
       "Unknown hotkey action: Limit_Buy"},
      {"first binding wins",
       {bang("first"), bang("limit_buy")},
       "EURUSD",
       kBang,
       true,
       "Unknown hotkey action: first"},
      {"no binding matches",
       {bang("limit_buy")},
       "EURUSD",
       KeyEvent::character(U'?'),
       true,
       "before"},
      {"unparsable key chord",
       {{"F1", "limit_buy", 1.0, std::nullopt}},
       "EURUSD",
       KeyEvent::function(1),
       true,
       "before"},
      {"key repeat",
       {bang("limit_buy")},
       "EURUSD",
       KeyEvent{term::KeyCode::Char, U'!', {}, term::KeyKind::Repeat},
       true,
       "before"},
      {"key release",
       {bang("limit_buy")},
       "EURUSD",
       KeyEvent{term::KeyCode::Char, U'!', {}, term::KeyKind::Release},
       true,
       "before"},
      {"not connected", {bang("limit_buy")}, "EURUSD", kBang, false, "before"},
  };
  // No guard lets a call through; those that reject quietly leave status_line at "before".
  for (const auto& c : cases) {
    Terminal t(c.bindings);
    t.set_quote(quote(10, 11, 10.5));
    t.app.app_state.positions = {position("EURUSD", "P1", 4.0)};
    // The symbol is checked before the action's name, as the first case shows with an unknown
    // action reporting the missing symbol.
    t.app.active_symbol = c.symbol;
    // Resetting broker_handle is what makes the app count as not connected.
    if (!c.connected) t.app.broker_handle.reset();
    t.app.handle_hotkey(c.key);
    EXPECT_TRUE(t.broker->calls().empty()) << c.name;
    EXPECT_EQ(t.app.status_line, c.status) << c.name;
  }
}

// The quotes of an ended stream are the last ones pushed: nothing is priced
// from them, while a whole close still goes out.
TEST(Hotkeys, AnEndedStreamRefusesTheQuotePricedActions) {
  const struct {
    std::string action;
    std::vector<BrokerCall> calls;
    std::string status;
  } cases[] = {
      {"limit_buy", {}, "Stream ended: quotes are stale — press d, then c to reconnect"},
      {"limit_sell", {}, "Stream ended: quotes are stale — press d, then c to reconnect"},
      {"close_half", {}, "Stream ended: quotes are stale — press d, then c to reconnect"},
      {"close_position", {closed("P1")}, "Closing EURUSD"},
  };
  for (const auto& c : cases) {
    Terminal t({bang(c.action)});
    t.set_quote(quote(2331.05, 2331.45, 2331.25));
    t.app.app_state.positions = {position("EURUSD", "P1", 4.0)};
    // Set with fresh-looking quotes, so the priced actions refuse on the flag alone.
    t.app.stream_ended = true;
    t.app.handle_hotkey(kBang);
    EXPECT_EQ(t.broker->calls(), c.calls) << c.action;
    EXPECT_EQ(t.app.status_line, c.status);
  }
}

// Opens the debug log in a temporary directory before each test; lines() reads it back.
class HotkeyDebugLines : public ::testing::Test {
 protected:
  void SetUp() override { open_debug_log((dir_.path() / "debug.log").string()); }
  std::vector<std::string> lines() const {
    // Opened in binary mode, so lines split only at line feeds.
    std::ifstream in(dir_.path() / "debug.log", std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  testing::TempDir dir_;
};

TEST_F(HotkeyDebugLines, EachSentActionWritesOneLine) {
  const auto key = [](char32_t c) { return KeyEvent::character(c); };
  // For example, key 2 sells the default 1 at bid 1.2 plus 0.004, giving 1.204; key 3 halves the 3
  // held to 1.5 at bid 1.2; key 5 has quantity 0 and is refused; key 6 logs its small quantity in
  // plain digits.
  Terminal t({
      {"1", "limit_buy", 2.5, std::nullopt},
      {"2", "limit_sell", std::nullopt, 0.004},
      {"3", "close_half", std::nullopt, std::nullopt},
      {"4", "close_position", std::nullopt, std::nullopt},
      {"5", "limit_buy", 0.0, std::nullopt},
      {"6", "limit_buy", 1e-5, std::nullopt},
  });
  t.set_quote(quote(1.2, 1.2345, 1.22));
  t.app.app_state.positions = {position("EURUSD", "P1", 3.0)};
  for (const char32_t c : {U'1', U'2', U'3', U'4', U'5', U'6'}) t.app.handle_hotkey(key(c));

  // A symbol with a line feed is logged with it escaped, so one action stays one log line.
  t.app.active_symbol = "EUR\nUSD";
  t.app.app_state.positions = {position("EUR\nUSD", "P9", 1.0)};
  t.app.handle_hotkey(key(U'4'));

  const std::vector<std::string> expected = {
      "hotkey limit_buy EURUSD x2.5 @ 1.2345",     "hotkey limit_sell EURUSD x1 @ 1.204",
      "hotkey close_half EURUSD x1.5 @ 1.2",       "hotkey close_position EURUSD",
      "hotkey limit_buy EURUSD x0.00001 @ 1.2345", "hotkey close_position EUR\\nUSD",
  };
  // Seven presses give six lines, since the refused zero quantity wrote none.
  EXPECT_EQ(lines(), expected);
}

}  // namespace
}  // namespace quendrix
