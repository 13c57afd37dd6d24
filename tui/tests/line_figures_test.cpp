/*
 * Draws the app at many widths and checks that figures on its one-line rows are never cut: an item
 * that does not fit is dropped whole, and the row then ends with a "…" mark. long_figures_app
 * fills each such row with long numbers. The first test draws it 250 columns wide to collect each
 * row's whole figures. It then redraws it narrower in normal and order entry modes, checks that
 * every figure shown is one of those, and checks that a row showing fewer ends with the mark. The
 * second test pins the exact text and style runs at a few widths, which shows which items are
 * dropped first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "draw_probe.h"
#include "fake_broker.h"

namespace quendrix {
namespace {

using testing::draw_probe::Runs;

constexpr std::uint16_t kHeight = 30;
// Rows of the header, the two metrics lines and the active symbol line in a 30-row drawing. At 250
// columns every item is expected to show in full.
constexpr std::uint32_t kHeader = 0, kMetrics1 = 2, kMetrics2 = 3, kActive = 5;
constexpr std::uint16_t kWideEnough = 250;

// Long figures everywhere a line shows them: account code and count, every
// metric, the quote, and hotkeys with quantities of several digits.
App long_figures_app() {
  App app;
  app.broker_handle = std::make_shared<FakeBroker>("ibkr");
  app.broker_label = "ibkr";
  // Three accounts, so the header has an account count to show next to the current account code.
  app.app_state.accounts = {AccountInfo{.id = "U1234567"}, AccountInfo{.id = "U7654321"},
                            AccountInfo{.id = "U5550001"}};
  app.app_state.current_account = AccountInfo{.id = "U1234567", .paperMoney = true};
  app.app_state.metrics = AccountMetrics{.openPl = -250.50,
                                         .equity = 1234567.89,
                                         .initialMargin = 123456.78,
                                         .stockBuyingPower = 2469135.78,
                                         .dayClosedPl = 98765.43};
  app.active_symbol = "XAUUSD";
  app.app_state.quotes.update(
      Quote{.bid = 104250.25, .ask = 104251.75, .last = 104250.75, .symbol = "XAUUSD"});
  app.app_config.hotkeys = {{"Shift+!", "limit_buy", 10.0, std::nullopt},
                            {"Alt+1", "limit_sell", 250.0, std::nullopt},
                            {"F5", "close_position", std::nullopt, std::nullopt}};
  return app;
}

// The blank- and border-separated words of row y that hold a digit.
std::vector<std::string> figures_in_row(const term::Buffer& buffer, std::uint32_t y) {
  std::string text = buffer.row_text(y);
  // A border can touch a figure with no blank between them. Turning each border into a space keeps
  // it out of the words, so a figure beside a border is still compared whole.
  for (std::size_t at = text.find("│"); at != std::string::npos; at = text.find("│"))
    text.replace(at, std::string("│").size(), " ");
  std::istringstream words(text);
  std::vector<std::string> out;
  for (std::string word; words >> word;) {
    // Only words holding a digit are kept, so labels such as Equity or Bid are not compared.
    if (word.find_first_of("0123456789") != std::string::npos) out.push_back(word);
  }
  return out;
}

bool ends_with_more_mark(const term::Buffer& buffer, std::uint32_t y) {
  std::string text = buffer.row_text(y);
  // Trailing blanks and borders are stripped first, because padding can follow the mark. A row
  // holding only these gives npos, and npos + 1 wraps to 0, which empties the text, so the answer
  // is false.
  text.erase(text.find_last_not_of(" │") + 1);
  return text.ends_with("…");
}

// The row of the order entry box that shows the quote: the one below the
// active symbol line that names the symbol.
std::uint32_t entry_quote_row(const term::Buffer& buffer) {
  // The search starts below the active symbol line, which also names XAUUSD. If no row matches, 0
  // is returned, which is the header row, so the quote figures would then be looked for there.
  for (std::uint32_t y = kActive + 1; y < buffer.area().height; ++y) {
    if (buffer.row_text(y).find("XAUUSD") != std::string::npos) return y;
  }
  return 0;
}

TEST(LineFigures, EveryFigureShownIsWholeOrHiddenBehindAMark) {
  App wide_app = long_figures_app();
  const term::Buffer wide = testing::draw_probe::draw(wide_app, kWideEnough, kHeight);
  std::map<std::uint32_t, std::vector<std::string>> whole;
  for (std::uint32_t y : {kHeader, kMetrics1, kMetrics2, kActive})
    whole[y] = figures_in_row(wide, y);
  // At full width the first metrics row must show equity, buying power and open P&L whole. Every
  // narrower drawing is checked against these figures.
  ASSERT_EQ(whole[kMetrics1], (std::vector<std::string>{"1234567.89", "2469135.78", "-250.50"}));

  for (std::uint16_t width : {100, 80, 60, 50, 40, 30, 20}) {
    for (Mode mode : {Mode::Normal, Mode::OrderEntry}) {
      SCOPED_TRACE(::testing::Message() << width << " columns, mode " << static_cast<int>(mode));
      App app = long_figures_app();
      app.mode = mode;
      app.order_entry.symbol = "XAUUSD";
      const term::Buffer buffer = testing::draw_probe::draw(app, width, kHeight);
      std::map<std::uint32_t, std::vector<std::string>> rows = whole;
      // The box's quote line: bid, ask and last without the legend.
      if (mode == Mode::OrderEntry) {
        // In order entry mode only the box's quote row is checked, against the three prices. The
        // other rows are not checked in that mode.
        rows = {{entry_quote_row(buffer), {"104250.25", "104251.75", "104250.75"}}};
      }
      for (const auto& [y, figures] : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << y << ": " << buffer.row_text(y));
        const std::vector<std::string> shown = figures_in_row(buffer, y);
        for (const std::string& figure : shown) {
          // A figure missing from the full-width list must be a cut one, for example 1234567.8
          // left from 1234567.89.
          EXPECT_TRUE(std::ranges::find(figures, figure) != figures.end()) << "cut: " << figure;
        }
        // Fewer figures than at full width means some were dropped, and that must be shown by the
        // mark. If none were dropped, no mark is required.
        if (shown.size() < figures.size()) {
          EXPECT_TRUE(ends_with_more_mark(buffer, y));
        }
      }
    }
  }
}

TEST(LineFigures, ItemsThatDoNotFitGoWholeBehindADarkMark) {
  const struct {
    const char* name;
    std::uint16_t width;
    std::uint32_t row;
    Runs expected;
  } cases[] = {
      {"metrics: the open P&L goes, the balances stay",
       50,
       kMetrics1,
       {{"│  Equity ", "gray"},
        {"1234567.89", "white bold"},
        {"     BP ", "gray"},
        {"2469135.78", "white bold"},
        {" …", "darkgray"}}},
      {"metrics: not even the first item fits", 20, kMetrics2, {{"│", "gray"}, {" …", "darkgray"}}},
      {"quote: last and the legend go",
       50,
       kActive,
       {{"  ", "plain"},
        {"XAUUSD", "white bold"},
        {"  ", "plain"},
        {"Bid ", "darkgray"},
        {"104250.25", "green bold"},
        {"  ", "plain"},
        {"Ask ", "darkgray"},
        {"104251.75", "red bold"},
        {" …", "darkgray"}}},
      {"quote: a hotkey's quantity is never cut",
       81,
       kActive,
       {{"  ", "plain"},
        {"XAUUSD", "white bold"},
        {"  ", "plain"},
        {"Bid ", "darkgray"},
        {"104250.25", "green bold"},
        {"  ", "plain"},
        {"Ask ", "darkgray"},
        {"104251.75", "red bold"},
        {"  ", "plain"},
        {"Last ", "darkgray"},
        {"104250.75", "white"},
        {"  ", "plain"},
        {"│  ", "darkgray"},
        {"S-!:buy×10", "cyan"},
        {" …", "darkgray"}}},
      {"header: the account count and the badge go, the account stays",
       40,
       kHeader,
       {{" ibkr ", "black on cyan bold"}, {"  U1234567  PAPER", "white"}, {" …", "darkgray"}}},
  };
  // In the 81-column case the first hotkey, S-!:buy×10, shows whole. The Alt+1 hotkey, whose
  // quantity of 250 would not fit, is dropped behind the mark instead of being shortened.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app = long_figures_app();
    const term::Buffer buffer = testing::draw_probe::draw(app, c.width, kHeight);
    // The header and active symbol lines are compared across the full width. The metrics rows are
    // compared one column short, so their last column is left out.
    const std::uint32_t inside = c.row == kHeader || c.row == kActive ? c.width : c.width - 1;
    EXPECT_EQ(testing::draw_probe::runs(buffer, c.row, 0, inside), c.expected);
  }
}

}  // namespace
}  // namespace quendrix
