/*
 * Checks what the app draws on a 120 by 20 screen, one region at a time: the header's broker,
 * account and connection badge, the metrics box, the active-symbol quote line with its hotkey
 * legend, and the footer's hints and status. It also checks the metric_cell, hotkey_key_text and
 * hotkey_label helpers behind those regions. Each case builds a fresh App, sets only the fields it
 * needs, draws into a buffer through the probe helpers and compares one row as runs of text and
 * style. A status too long for the footer is checked at a width of 30. Very small screens must
 * draw in every mode without failing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app/app.h"
#include "app/draw/figure_text.h"
#include "app/draw/hotkey_legend.h"
#include "draw_probe.h"
#include "fake_broker.h"

namespace quendrix {
namespace {

using testing::draw_probe::Runs;

// The region rows below hold only at this size; kFooter is the last row, kHeight - 1.
constexpr std::uint16_t kWidth = 120;
constexpr std::uint16_t kHeight = 20;
// Rows of the regions at this size.
constexpr std::uint32_t kHeader = 0, kMetrics1 = 2, kMetrics2 = 3, kActive = 5, kFooter = 19;

// Gives the app a fake broker, after which the header reads CONNECTED and shows broker_label in
// place of the configured broker type's name.
void connect(App& app) {
  app.broker_handle = std::make_shared<FakeBroker>("ibkr");
  app.broker_label = "ibkr";
}

// Ids run from U1 to Un, so accounts(3) gives U1, U2, U3 and accounts(0) an empty list.
std::vector<AccountInfo> accounts(std::size_t n) {
  std::vector<AccountInfo> out;
  for (std::size_t i = 1; i <= n; ++i) out.push_back(AccountInfo{.id = "U" + std::to_string(i)});
  return out;
}

// One header case: a name for the failure trace, a setup run on a fresh App, and the header row's
// expected runs as pairs of text and style.
struct HeaderCase {
  const char* name;
  std::function<void(App&)> setup;
  Runs expected;
};

TEST(DrawScreen, HeaderTellsBrokerAccountAndConnection) {
  const HeaderCase cases[] = {
      {"before connect, dxtrade",
       [](App&) {},
       {{" dxTrade ", "black on cyan bold"},
        {"  press c to connect", "white"},
        {"  ", "plain"},
        {" DISCONNECTED ", "white on red bold"}}},
      {"before connect, ibkr",
       [](App& app) { app.app_config.broker.broker_type = BrokerType::Ibkr; },
       {{" IBKR ", "black on cyan bold"},
        {"  press c to connect", "white"},
        {"  ", "plain"},
        {" DISCONNECTED ", "white on red bold"}}},
      {"connecting",
       [](App& app) { app.connecting = true; },
       {{" dxTrade ", "black on cyan bold"},
        {"  press c to connect", "white"},
        {"  ", "plain"},
        {" CONNECTING… ", "black on yellow bold"}}},
      {"connected without a current account",
       [](App& app) { connect(app); },
       {{" ibkr ", "black on cyan bold"}, {"  ", "plain"}, {" CONNECTED ", "black on green bold"}}},
      {"connected, three accounts, code and paper flag absent",
       [](App& app) {
         // A list of three accounts adds the count suffix, and an account without paperMoney reads
         // LIVE.
         connect(app);
         app.app_state.accounts = accounts(3);
         app.app_state.current_account = AccountInfo{.id = "U1"};
       },
       {{" ibkr ", "black on cyan bold"},
        {"  U1  LIVE  (3 accounts — a:switch)", "white"},
        {"  ", "plain"},
        {" CONNECTED ", "black on green bold"}}},
      {"connected, one paper account with an empty code",
       [](App& app) {
         // An accountCode that is present is shown instead of the id even when empty, so the text
         // is two spaces, an empty code, two spaces and PAPER. A single account adds no count
         // suffix.
         connect(app);
         app.app_state.accounts = accounts(1);
         app.app_state.current_account =
             AccountInfo{.id = "U1", .accountCode = "", .paperMoney = true};
       },
       {{" ibkr ", "black on cyan bold"},
        {"    PAPER", "white"},
        {"  ", "plain"},
        {" CONNECTED ", "black on green bold"}}},
      {"connected, the event stream ended, another status text in the footer",
       [](App& app) {
         // The ended stream replaces the connection badge, while the status line shows only in the
         // footer and leaves the header text unchanged.
         connect(app);
         app.app_state.current_account = AccountInfo{.id = "U1", .paperMoney = true};
         app.stream_ended = true;
         app.status_line = "Refreshed";
       },
       {{" ibkr ", "black on cyan bold"},
        {"  U1  PAPER", "white"},
        {"  ", "plain"},
        {" STREAM ENDED ", "white on red bold"}}},
      {"an account id holding a bidi override and a line separator",
       [](App& app) {
         // The bidi override and the line separator each become U+FFFD, so the id cannot reorder
         // or break the header row.
         connect(app);
         app.app_state.current_account =
             AccountInfo{.id = "U\u202E12-34\u2028", .paperMoney = true};
       },
       {{" ibkr ", "black on cyan bold"},
        {"  U\uFFFD12-34\uFFFD  PAPER", "white"},
        {"  ", "plain"},
        {" CONNECTED ", "black on green bold"}}},
      {"connected, TWS lost its link to the broker's servers",
       [](App& app) {
         connect(app);
         app.app_state.current_account = AccountInfo{.id = "U1", .paperMoney = true};
         // A lost platform link replaces the CONNECTED badge with its own red badge.
         app.app_state.platform_link_lost = true;
       },
       {{" ibkr ", "black on cyan bold"},
        {"  U1  PAPER", "white"},
        {"  ", "plain"},
        {" TWS LINK LOST ", "white on red bold"}}},
      {"an ended stream says more than a lost link",
       [](App& app) {
         connect(app);
         // With both flags set, the ended stream's badge wins. With no current account, the white
         // text run is absent.
         app.app_state.platform_link_lost = true;
         app.stream_ended = true;
       },
       {{" ibkr ", "black on cyan bold"},
        {"  ", "plain"},
        {" STREAM ENDED ", "white on red bold"}}},
  };
  // Each case gets its own App, so no setup carries into the next, and SCOPED_TRACE names the
  // failing case.
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    c.setup(app);
    EXPECT_EQ(testing::draw_probe::runs(testing::draw_probe::draw(app, kWidth, kHeight), kHeader),
              c.expected);
  }
}

TEST(DrawScreen, MetricsBoxShowsBalancesWhiteAndProfitsInTheirColour) {
  App app;
  // A default App has no metrics, so every figure shows as "--".
  term::Buffer absent = testing::draw_probe::draw(app, kWidth, kHeight);
  // Row 1 is the box's top edge: corners at columns 0 and 119 with 118 horizontal lines between
  // them.
  EXPECT_EQ(
      testing::draw_probe::row(absent, 1), "┌" + [] {
        std::string s;
        for (int i = 0; i < kWidth - 2; ++i) s += "─";
        return s;
      }() + "┐");
  // Stopping at kWidth - 1 leaves out the right border, so the runs end at the last figure. Absent
  // balances show white bold and absent profits dark gray bold.
  EXPECT_EQ(testing::draw_probe::runs(absent, kMetrics1, 0, kWidth - 1),
            (Runs{{"│  Equity ", "gray"},
                  {"--", "white bold"},
                  {"     BP ", "gray"},
                  {"--", "white bold"},
                  {"     Open P&L ", "gray"},
                  {"--", "darkgray bold"}}));
  EXPECT_EQ(testing::draw_probe::runs(absent, kMetrics2, 0, kWidth - 1),
            (Runs{{"│  Day RPL ", "gray"},
                  {"--", "darkgray bold"},
                  {"     Margin ", "gray"},
                  {"--", "white bold"}}));
  // Starting at column 1 skips the left border, so the first "│" found is the right border, which
  // must be gray.
  EXPECT_EQ(testing::draw_probe::style_in_row(absent, kMetrics2, "│", 1), "gray");

  // Negative equity stays white, since balances are not coloured by sign. Open P&L of -12.5 turns
  // red, a day profit of exactly 0 turns green, and 300.125 prints with two decimals as 300.12.
  app.app_state.metrics = AccountMetrics{.openPl = -12.5,
                                         .equity = -5,
                                         .initialMargin = 300.125,
                                         .stockBuyingPower = 1234.5,
                                         .dayClosedPl = 0};
  term::Buffer set = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_EQ(testing::draw_probe::runs(set, kMetrics1, 0, kWidth - 1),
            (Runs{{"│  Equity ", "gray"},
                  {"-5.00", "white bold"},
                  {"     BP ", "gray"},
                  {"1234.50", "white bold"},
                  {"     Open P&L ", "gray"},
                  {"-12.50", "red bold"}}));
  EXPECT_EQ(testing::draw_probe::runs(set, kMetrics2, 0, kWidth - 1),
            (Runs{{"│  Day RPL ", "gray"},
                  {"0.00", "green bold"},
                  {"     Margin ", "gray"},
                  {"300.12", "white bold"}}));
}

// metric_cell colours by value: missing is "--" in dark gray, zero and above green, below zero
// red. -0.004 keeps its sign as "-0.00" and stays red, and NaN prints as "NaN" in red.
TEST(MetricCell, FormatsAndColoursByValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::optional<double> value;
    MetricCell expected;
  } cases[] = {
      {std::nullopt, {"--", term::Color::DarkGray}}, {1234.5, {"1234.50", term::Color::Green}},
      {0.0, {"0.00", term::Color::Green}},           {-3.0, {"-3.00", term::Color::Red}},
      {-0.004, {"-0.00", term::Color::Red}},         {nan, {"NaN", term::Color::Red}},
  };
  for (const auto& c : cases) {
    // Streaming the expected text labels which case failed.
    EXPECT_EQ(metric_cell(c.value), c.expected) << c.expected.text;
  }
}

TEST(DrawScreen, ActiveSymbolLineShowsQuoteAndLegend) {
  // Shift+! with quantity 1 becomes "S-!:buy×1". Alt+1 without a quantity becomes "M-1:sell×1", a
  // missing quantity being shown as 1.
  const std::vector<HotkeyBinding> two = {{"Shift+!", "limit_buy", 1.0, std::nullopt},
                                          {"Alt+1", "limit_sell", std::nullopt, std::nullopt}};
  const struct {
    const char* name;
    std::optional<std::string> symbol;
    std::optional<Quote> quote;
    std::vector<HotkeyBinding> hotkeys;
    Runs expected;
  } cases[] = {
      {"no active symbol",
       std::nullopt,
       Quote{.last = 1.0, .symbol = "AAPL"},
       two,
       {{"  navigate to a position or order — that symbol becomes active for hotkeys",
         "darkgray"}}},
      {"only last, no legend",
       "AAPL",
       Quote{.last = 187.3, .symbol = "AAPL"},
       {},
       {{"  ", "plain"},
        {"AAPL", "white bold"},
        {"  ", "plain"},
        {"Last ", "darkgray"},
        {"187.3", "white"}}},
      {"no quote, two bindings",
       "AAPL",
       std::nullopt,
       two,
       {{"  ", "plain"},
        {"AAPL", "white bold"},
        {"  ", "plain"},
        {"no quote", "darkgray"},
        {"  ", "plain"},
        {"│  ", "darkgray"},
        {"S-!:buy×1", "cyan"},
        {"  ", "darkgray"},
        {"M-1:sell×1", "cyan"}}},
      {"full quote",
       "AAPL",
       Quote{.bid = 1, .ask = 2, .last = 1.5, .symbol = "AAPL"},
       {{"F5", "flatten", std::nullopt, std::nullopt}},
       {{"  ", "plain"},
        {"AAPL", "white bold"},
        {"  ", "plain"},
        {"Bid ", "darkgray"},
        {"1", "green bold"},
        {"  ", "plain"},
        {"Ask ", "darkgray"},
        {"2", "red bold"},
        {"  ", "plain"},
        {"Last ", "darkgray"},
        {"1.5", "white"},
        {"  ", "plain"},
        {"│  ", "darkgray"},
        {"F5:flatten", "cyan"}}},
  };
  // Without an active symbol only the dark gray hint is drawn, whatever quotes and bindings exist.
  // An empty binding list drops the "│" separator and the legend. Bid is green, ask red and last
  // white, each in its shortest digits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    app.active_symbol = c.symbol;
    if (c.quote) app.app_state.quotes.update(*c.quote);
    // This quote is added in every case, so its bid of 9 would show only if the lookup for AAPL
    // picked up AAP.
    app.app_state.quotes.update(Quote{.bid = 9, .symbol = "AAP"});  // never a prefix match
    app.app_config.hotkeys = c.hotkeys;
    EXPECT_EQ(testing::draw_probe::runs(testing::draw_probe::draw(app, kWidth, kHeight), kActive),
              c.expected);
  }
}

// Two decimals read 1.08457 and 1.08467 both as 1.08: the spread vanished.
TEST(DrawScreen, QuoteLineShowsTheInstrumentsPrecisionOrTheFiguresOwnDigits) {
  // Without a precision a figure keeps its own digits. With one, shorter figures are padded,
  // 1.2765 to 1.27650 at 5, but a longer figure such as 1.084575 is not cut.
  const struct {
    std::optional<std::int32_t> precision;
    Quote quote;
    std::vector<std::string> shown;  // bid, ask
  } cases[] = {
      {std::nullopt,
       Quote{.bid = 1.08457, .ask = 1.08467, .symbol = "EURUSD"},
       {"1.08457", "1.08467"}},
      {5, Quote{.bid = 1.2765, .ask = 1.2766, .symbol = "EURUSD"}, {"1.27650", "1.27660"}},
      {5, Quote{.bid = 1.084575, .ask = 1.08467, .symbol = "EURUSD"}, {"1.084575", "1.08467"}},
      {2, Quote{.bid = 412.35, .ask = 412.4, .symbol = "EURUSD"}, {"412.35", "412.40"}},
  };
  for (const auto& c : cases) {
    App app;
    app.active_symbol = "EURUSD";
    // Registers EURUSD, the active symbol, with the case's precision before its quote arrives.
    app.app_state.instrument_slots.put(app.app_state.instruments,
                                       Instrument{.symbol = "EURUSD", .precision = c.precision});
    app.app_state.quotes.update(c.quote);
    const Runs runs =
        testing::draw_probe::runs(testing::draw_probe::draw(app, kWidth, kHeight), kActive);
    // The quote line's runs are gap, symbol, gap, "Bid ", bid, gap, "Ask ", ask, so indexes 4 and
    // 7 hold the two figures; the assert keeps those reads in range.
    ASSERT_GE(runs.size(), 8u);
    EXPECT_EQ((std::vector<std::string>{runs[4].first, runs[7].first}), c.shown);
  }
}

// Ctrl, Shift and Alt become C-, S- and M- at each occurrence, so a repeated Alt shows twice. A
// key with no modifier is unchanged.
TEST(HotkeyLegend, KeyTextsAndLabels) {
  EXPECT_EQ(hotkey_key_text("Ctrl+Shift+X"), "C-S-X");
  EXPECT_EQ(hotkey_key_text("Shift+!"), "S-!");
  EXPECT_EQ(hotkey_key_text("Alt+Shift+Alt+1"), "M-S-M-1");
  EXPECT_EQ(hotkey_key_text("F5"), "F5");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Quantities print in shortest form: 10000 without an exponent, but -1e300 as "-1e+300". A
  // missing quantity counts as 1, and signs, NaN and infinity print as they are. close_half
  // ignores its quantity, and actions match case-sensitively, so Close_Position passes through
  // unchanged.
  const struct {
    const char* action;
    std::optional<double> quantity;
    const char* label;
  } cases[] = {
      {"limit_buy", 0.5, "buy×0.5"},
      {"limit_buy", 2.75, "buy×2.75"},
      {"limit_sell", 10000.0, "sell×10000"},
      {"limit_buy", -2.7, "buy×-2.7"},
      {"limit_sell", std::nullopt, "sell×1"},
      {"limit_sell", nan, "sell×NaN"},
      {"limit_buy", inf, "buy×inf"},
      {"limit_buy", -1e300, "buy×-1e+300"},
      {"close_half", 5.0, "½close"},
      {"close_position", std::nullopt, "close"},
      {"Close_Position", std::nullopt, "Close_Position"},
  };
  for (const auto& c : cases) EXPECT_EQ(hotkey_label(c.action, c.quantity), c.label);
}

// A status, when set, comes first in a white on dark gray box, followed two spaces later by the
// hints for the connection state. Without a status the hints start after a single space.
TEST(DrawScreen, FooterHintsByConnectionAndStatus) {
  const char* connected_hint =
      "↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel  a:accounts  r:refresh  Esc:config  "
      "q:quit";
  const struct {
    const char* name;
    std::function<void(App&)> setup;
    Runs expected;
  } cases[] = {
      {"disconnected", [](App&) {}, {{" c:connect  Esc:config  q:quit", "gray"}}},
      {"connecting", [](App& app) { app.connecting = true; }, {{" connecting…  q:quit", "gray"}}},
      {"connected", connect, {{std::string(" ") + connected_hint, "gray"}}},
      {"connected with a status",
       [](App& app) {
         // The connected hints stay the same when a status is added; only their lead changes from
         // one space to two.
         connect(app);
         app.status_line = "Refreshed";
       },
       {{" Refreshed ", "white on darkgray"}, {std::string("  ") + connected_hint, "gray"}}},
      {"disconnected with a status",
       [](App& app) { app.status_line = "Disconnected"; },
       {{" Disconnected ", "white on darkgray"}, {"  c:connect  Esc:config  q:quit", "gray"}}},
      {"a peer's line breaks and tabs in the status are one space each",
       [](App& app) { app.status_line = "Login failed: {\n  \"a\":\t1\r\n}"; },
       {{" Login failed: {   \"a\": 1 } ", "white on darkgray"},
        {"  c:connect  Esc:config  q:quit", "gray"}}},
      {"a peer's line separators are spaces too, its bidi controls replacements",
       [](App& app) { app.status_line = "Sent:\u2028Order\u2029\u202E12"; },
       {{" Sent: Order \uFFFD12 ", "white on darkgray"},
        {"  c:connect  Esc:config  q:quit", "gray"}}},
  };
  // In the line-break case each \n, the tab and the \r\n pair become one space each, so "{\n
  // \"a\"" reads "{   \"a\"" with three spaces. U+2028 and U+2029 become spaces too, and U+202E
  // becomes U+FFFD.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    c.setup(app);
    EXPECT_EQ(testing::draw_probe::runs(testing::draw_probe::draw(app, kWidth, kHeight), kFooter),
              c.expected);
  }
}

// A refusal's reason comes at the end of its status: cut at the edge, it
// would be lost.
TEST(DrawScreen, AStatusTooLongForTheLineTakesMoreRowsWordsWhole) {
  // At width 30 a long status wraps onto as many rows as it needs, breaking between words, and the
  // last row ends on the screen's bottom row. A status that fits stays on one row with the hints
  // after it, cut at the edge.
  const struct {
    const char* status;
    std::vector<std::string> footer;  // the screen's last rows
  } cases[] = {
      {"Error: something long went wrong", {" Error: something long went", " wrong"}},
      {"Buy error: HTTP error: HTTP 400: Not enough margin (from http://127.0.0.1:1/api)",
       {" Buy error: HTTP error: HTTP", " 400: Not enough margin", " (from",
        " http://127.0.0.1:1/api)"}},
      {"Short: fits", {" Short: fits   ↑↓/jk:select  T"}},
      {"a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 A B C D E F G H I",
       {" a b c d e f g h i j k l m n", " o p q r s t u v w x y z 0 1",
        " 2 3 4 5 6 7 8 9 A B C D E F", " G H I"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    App app;
    connect(app);
    app.status_line = c.status;
    // Width 30 forces wrapping, while the height stays 20, so kFooter is still the bottom row.
    const term::Buffer buffer = testing::draw_probe::draw(app, 30, kHeight);
    std::vector<std::string> footer;
    // Reads the last footer.size() rows from top to bottom, ending at kFooter. For four expected
    // rows, i runs from 4 to 1 and reads rows 16, 17, 18 and 19.
    for (std::size_t i = c.footer.size(); i > 0; --i)
      footer.push_back(
          testing::draw_probe::row(buffer, kFooter + 1 - static_cast<std::uint32_t>(i)));
    EXPECT_EQ(footer, c.footer);
  }
}

// Widths and heights go down to 0 in every mode; the only check is that drawing returns and the
// buffer keeps the requested area.
TEST(DrawScreen, TinyTerminalsDrawWithoutFailing) {
  for (std::uint16_t w : {0, 1, 3, 10}) {
    for (std::uint16_t h : {0, 1, 5, 12}) {
      App app;
      app.active_symbol = "AAPL";
      // A selected position with the active symbol makes the drawing that depends on a selection
      // run at each size too.
      app.app_state.positions.push_back(Position{.quantity = 1, .symbol = "AAPL"});
      app.select_position_row(0);
      for (Mode mode : {Mode::Normal, Mode::OrderEntry, Mode::SwitchAccount, Mode::Configuration}) {
        app.mode = mode;
        term::Buffer buffer = testing::draw_probe::draw(app, w, h);
        EXPECT_EQ(buffer.area(), (term::Rect{0, 0, w, h}));
      }
    }
  }
}

}  // namespace
}  // namespace quendrix
