/*
 * Tests how the terminal app draws its dialogs over the screen. centered_rect places a box of a
 * requested size in an area. draw_probe draws an App into a buffer of a given size and reads one
 * row between two columns back as runs of text, each with a style description. order_entry_app and
 * config_app build the starting states that each case then edits. kEntry* and kConfig* name the
 * rows and columns the boxes occupy at 200 x 50. The cases cover focus highlighting, the wrapping
 * of long messages (which can grow a box), cutting at the border, and terminals too narrow for a
 * box.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/app.h"
#include "app/draw/centered_rect.h"
#include "draw_probe.h"
#include "term/symbols.h"

namespace quendrix {
namespace {

using term::Rect;
using testing::draw_probe::Runs;

// Each side is clipped to the area, and the box is offset by half the leftover space, rounded
// down. For 86 x 8 in 200 x 50 that is ((200-86)/2, (50-8)/2) = (57, 21). For 66 x 16 in 60 x 24
// the width clips to 60 and y = (24-16)/2 = 4. The last case ends exactly at 65535, with no wrap.
TEST(CenteredRect, CentresAndClipsToTheArea) {
  const struct {
    std::uint16_t w, h;
    Rect area, expected;
  } cases[] = {
      {86, 8, {0, 0, 200, 50}, {57, 21, 86, 8}},
      {56, 8, {0, 0, 60, 24}, {2, 8, 56, 8}},
      {66, 16, {0, 0, 60, 24}, {0, 4, 60, 16}},
      {50, 7, {10, 5, 51, 8}, {10, 5, 50, 7}},  // odd remainders dropped
      {50, 7, {0, 0, 3, 2}, {0, 0, 3, 2}},
      {0, 8, {0, 0, 3, 24}, {1, 8, 0, 8}},
      {65535, 65535, {65000, 65000, 535, 535}, {65000, 65000, 535, 535}},
  };
  for (const auto& c : cases) EXPECT_EQ(centered_rect(c.w, c.h, c.area), c.expected);
}

// Order-entry box at 200 x 50: 86 x 8 at (57, 21); inner rows 22..27 from column 58.
constexpr std::uint32_t kEntryLeft = 58, kEntryRight = 142, kQuoteRow = 22, kFieldsRow = 24,
                        kTogglesRow = 25, kMessageRow = 26;

// A sell of 10 AAPL with one quote (bid 1, ask 2), so the quote row shows both prices; each test
// edits its own copy.
App order_entry_app() {
  App app;
  app.mode = Mode::OrderEntry;
  app.order_entry.symbol = "AAPL";
  app.order_entry.quantity = "10";
  app.order_entry.side = OrderSide::Sell;
  app.app_state.quotes.update(Quote{.bid = 1, .ask = 2, .symbol = "AAPL"});
  return app;
}

TEST(DrawDialogs, OrderEntryBoxCoversTheScreenAt200By50) {
  App app = order_entry_app();
  // A full-width status line gives the screen under the box visible text, which would show through
  // if the box did not clear what it covers.
  app.status_line = std::string(200, '#');
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  EXPECT_EQ(buffer.find("┌ Order Entry ─"), (term::Position{57, 21}));
  // The bottom-right corner is at (57+86-1, 21+8-1) = (142, 28).
  EXPECT_EQ(buffer.at(142, 28).symbol, "┘");
  EXPECT_EQ(testing::draw_probe::describe(buffer.at(57, 21)), "cyan");
  EXPECT_EQ(testing::draw_probe::style_in_row(buffer, 21, " Order Entry "), "cyan");
  // Cleared: nothing of the screen below shows inside the box.
  EXPECT_EQ(testing::draw_probe::runs(buffer, 23, kEntryLeft, kEntryRight), Runs{});

  EXPECT_EQ(testing::draw_probe::runs(buffer, kQuoteRow, kEntryLeft, kEntryRight),
            (Runs{{"  ", "plain"},
                  {"AAPL", "cyan bold"},
                  {"  ", "plain"},
                  {"Bid ", "gray"},
                  {"1", "green bold"},
                  {"  ", "plain"},
                  {"Ask ", "gray"},
                  {"2", "red bold"}}));
  // The focused Symbol field is drawn inverted with a ▌ cursor. Qty is padded to 8 columns ("10"
  // and six blanks), and an empty Price is padded to 10.
  EXPECT_EQ(testing::draw_probe::runs(buffer, kFieldsRow, kEntryLeft, kEntryRight),
            (Runs{{"  Symbol ", "gray"},
                  {"AAPL▌", "black on white bold"},
                  {"   Qty ", "gray"},
                  {"10      ", "white"},
                  {"   Price ", "gray"},
                  {"          ", "white"}}));
  // Each chosen option is lit in its own colour (SELL red, LIMIT yellow, DAY blue, SEND cyan),
  // while the other options stay gray.
  EXPECT_EQ(testing::draw_probe::runs(buffer, kTogglesRow, kEntryLeft, kEntryRight),
            (Runs{{"  Side  BUY |", "gray"},
                  {" SELL ", "black on red bold"},
                  {"    Type ", "gray"},
                  {" LIMIT ", "black on yellow bold"},
                  {"| MARKET     TIF ", "gray"},
                  {" DAY ", "black on blue bold"},
                  {"| GTC     ", "gray"},
                  {" SEND ", "black on cyan bold"}}));
  EXPECT_EQ(testing::draw_probe::runs(buffer, kMessageRow, kEntryLeft, kEntryRight),
            (Runs{{"  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back", "gray"}}));
}

// With an empty symbol, a hint replaces the quote row; a symbol with no quote gets "no quote yet"
// in place of prices.
TEST(DrawDialogs, OrderEntryLinesFollowTheForm) {
  const struct {
    const char* name;
    std::function<void(App&)> edit;
    std::uint32_t row;
    Runs expected;
  } cases[] = {
      {"empty symbol",
       [](App& app) { app.order_entry.symbol.clear(); },
       kQuoteRow,
       {{"  type a symbol, then Tab to Qty", "gray"}}},
      {"no quote for the symbol",
       [](App& app) { app.order_entry.symbol = "AAP"; },
       kQuoteRow,
       {{"  ", "plain"}, {"AAP", "cyan bold"}, {"  ", "plain"}, {"  no quote yet", "gray"}}},
      {"last only",
       [](App& app) {
         // The quotes are cleared first, so only a last price is known, and it is drawn white with
         // no bid or ask.
         app.app_state.quotes.clear();
         app.app_state.quotes.update(Quote{.last = 187.3, .symbol = "AAPL"});
       },
       kQuoteRow,
       {{"  ", "plain"},
        {"AAPL", "cyan bold"},
        {"  ", "plain"},
        {"Last ", "gray"},
        {"187.3", "white"}}},
      {"focus on the price trims trailing blanks",
       [](App& app) {
         // The focused price drops its trailing blanks before the cursor. The unfocused
         // 18-character symbol is wider than the field's padding and is shown whole.
         app.order_entry.field = OrderEntryField::Price;
         app.order_entry.price = "1.5  ";
         app.order_entry.symbol = "VERYLONGSYMBOLNAME";
       },
       kFieldsRow,
       {{"  Symbol ", "gray"},
        {"VERYLONGSYMBOLNAME", "white"},
        {"   Qty ", "gray"},
        {"10      ", "white"},
        {"   Price ", "gray"},
        {"1.5▌", "black on white bold"}}},
      {"focus on the type lights the other type",
       [](App& app) { app.order_entry.field = OrderEntryField::Type; },
       kTogglesRow,
       {{"  Side  BUY |", "gray"},
        {" SELL ", "black on red bold"},
        {"    Type ", "gray"},
        {" LIMIT ", "black on yellow bold"},
        {"|", "gray"},
        {" MARKET ", "white"},
        {"    TIF ", "gray"},
        {" DAY ", "black on blue bold"},
        {"| GTC     ", "gray"},
        {" SEND ", "black on cyan bold"}}},
      {"buy, market, good till cancelled, focus on the side",
       [](App& app) {
         // When a toggle has focus, its unchosen option turns white instead of gray, here SELL
         // next to the lit BUY.
         app.order_entry.side = OrderSide::Buy;
         app.order_entry.order_type = OrderKind::Market;
         app.order_entry.tif = TimeInForce::Gtc;
         app.order_entry.field = OrderEntryField::Side;
       },
       kTogglesRow,
       {{"  Side ", "gray"},
        {" BUY ", "black on green bold"},
        {"|", "gray"},
        {" SELL ", "white"},
        {"    Type  LIMIT |", "gray"},
        {" MARKET ", "black on yellow bold"},
        {"    TIF  DAY |", "gray"},
        {" GTC ", "black on blue bold"},
        {"    ", "gray"},
        {" SEND ", "black on cyan bold"}}},
      {"a message replaces the hint",
       [](App& app) { app.order_entry.message = "Sent: order placed"; },
       kMessageRow,
       {{"  Sent: order placed", "white bold"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app = order_entry_app();
    c.edit(app);
    EXPECT_EQ(testing::draw_probe::runs(testing::draw_probe::draw(app, 200, 50), c.row, kEntryLeft,
                                        kEntryRight),
              c.expected);
  }
}

// An order error longer than the box wraps inside it: its two message rows
// first, then the box grows, so the reason at its end stays in view.
TEST(DrawDialogs, LongOrderErrorsAreWrappedInsideTheBox) {
  const std::string error =
      "Error: config error: Failed to place order: TWS gave no usable order id (its next valid "
      "id is 0)";
  App app = order_entry_app();
  app.order_entry.message = error;
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  EXPECT_EQ(buffer.find("┌ Order Entry ─"), (term::Position{57, 21}));
  EXPECT_EQ(buffer.at(142, 28).symbol, "┘");
  // The inner width is 86-2 = 84 columns. The first row ends after "next " at exactly 84, because
  // "valid" would not fit, so that word starts the second message row and the box stays 8 rows
  // tall.
  EXPECT_EQ(
      testing::draw_probe::runs(buffer, kMessageRow, kEntryLeft, kEntryRight),
      (Runs{{"  Error: config error: Failed to place order: TWS gave no usable order id (its next ",
             "white bold"}}));
  EXPECT_EQ(testing::draw_probe::runs(buffer, kMessageRow + 1, kEntryLeft, kEntryRight),
            (Runs{{"  valid id is 0)", "white bold"}}));

  // 40 columns: a 36-wide box, four message rows, two rows taller.
  buffer = testing::draw_probe::draw(app, 40, 24);
  // A 36-wide box is at x = (40-36)/2 = 2. Two extra rows make it 10 tall, so y = (24-10)/2 = 7
  // and the corner is at (37, 16). The message rows are 12 to 15, below the fields row at 10.
  EXPECT_EQ(buffer.find("┌ Order Entry ─"), (term::Position{2, 7}));
  EXPECT_EQ(buffer.at(37, 16).symbol, "┘");
  const char* const parts[] = {"  Error: config error: Failed to ",
                               "  place order: TWS gave no usable ",
                               "  order id (its next valid id is ", "  0)"};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(testing::draw_probe::runs(buffer, 12 + i, 3, 37), (Runs{{parts[i], "white bold"}}))
        << i;
  }
  EXPECT_EQ(testing::draw_probe::runs(buffer, 10, 3, 37).at(0).first, "  Symbol ");
}

// Both brokers' fields are filled in, so each broker's view shows only its own. The account "café"
// checks that padding counts columns rather than bytes.
App config_app(BrokerType broker, ConfigField field) {
  App app;
  app.mode = Mode::Configuration;
  app.config_form.broker_type = broker;
  app.config_form.field = field;
  app.config_form.base_url = "https://x";
  app.config_form.username = "ann";
  app.config_form.gateway_address = "127.0.0.1:4002";
  app.config_form.client_id = "7";
  app.config_form.account = "café";
  return app;
}

// Configuration box at 200 x 50: 69 x 16 at (65, 17); inner rows 18..31 from column 66.
constexpr std::uint32_t kConfigLeft = 66, kConfigRight = 133, kConfigTop = 18;

Runs config_row(const term::Buffer& buffer, std::uint32_t line) {
  return testing::draw_probe::runs(buffer, kConfigTop + line - 1, kConfigLeft, kConfigRight);
}

// Pads to display columns, so columns must be at least the text's display width.
std::string padded(std::string text, std::size_t columns) {
  return text + std::string(columns - term::display_width(text), ' ');
}

TEST(DrawDialogs, ConfigurationForDxTradeWithAMultibytePassword) {
  App app = config_app(BrokerType::Dxtrade, ConfigField::Password);
  // The mask writes one '*' per byte, so these eight characters show as ten stars.
  app.config_form.password = "pässwörd";  // eight characters, ten bytes
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  EXPECT_EQ(buffer.find("┌ Configuration ─"), (term::Position{65, 17}));
  // The 69 x 16 box at (65, 17) has its corner at (65+69-1, 17+16-1) = (133, 32).
  EXPECT_EQ(buffer.at(133, 32).symbol, "┘");
  EXPECT_EQ(config_row(buffer, 1), Runs{});
  // The Broker field is not focused, so the unchosen IBKR is drawn in dark gray.
  EXPECT_EQ(config_row(buffer, 2), (Runs{{"  Broker    ", "gray"},
                                         {" dxTrade ", "black on cyan bold"},
                                         {" |  IBKR ", "darkgray"},
                                         {"   ←→/Space:toggle", "gray"}}));
  EXPECT_EQ(config_row(buffer, 4),
            (Runs{{"  URL       ", "gray"}, {padded("https://x", 42), "white"}}));
  EXPECT_EQ(config_row(buffer, 5), (Runs{{"  Username  ", "gray"}, {padded("ann", 42), "white"}}));
  EXPECT_EQ(config_row(buffer, 6),
            (Runs{{"  Password  ", "gray"}, {"**********▌", "black on white bold"}}));
  EXPECT_EQ(config_row(buffer, 7), Runs{});
  // Padding counts characters, not bytes: "café" takes 42 columns like any value.
  EXPECT_EQ(
      config_row(buffer, 8),
      (Runs{{"  Account   ", "gray"}, {padded("café", 42), "white"}, {"  optional", "darkgray"}}));
  EXPECT_EQ(
      config_row(buffer, 9),
      (Runs{{"  Allow live", "gray"}, {" No  ", "black on cyan bold"}, {" |  Yes ", "darkgray"}}));
  EXPECT_EQ(config_row(buffer, 10), (Runs{{"  Debug log ", "gray"},
                                          {std::string(42, ' '), "white"},
                                          {"  empty = off", "darkgray"}}));
  EXPECT_EQ(config_row(buffer, 12), (Runs{{"  Tab:next field   Enter:save   Esc:cancel", "gray"}}));
  EXPECT_EQ(config_row(buffer, 13), Runs{});
  EXPECT_EQ(config_row(buffer, 14), Runs{});
}

TEST(DrawDialogs, ConfigurationForIbkrWithTheBrokerFocused) {
  App app = config_app(BrokerType::Ibkr, ConfigField::Broker);
  app.config_form.allow_live = true;
  app.config_form.message = "Save error: disk full";
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  // With Broker focused, the unchosen dxTrade turns white. The IBKR rows show Gateway and Client
  // ID with no password row, and the message takes the hint's row.
  EXPECT_EQ(config_row(buffer, 2), (Runs{{"  Broker    ", "gray"},
                                         {" dxTrade ", "white"},
                                         {" | ", "darkgray"},
                                         {" IBKR ", "black on cyan bold"},
                                         {"   ←→/Space:toggle", "gray"}}));
  EXPECT_EQ(config_row(buffer, 4),
            (Runs{{"  Gateway   ", "gray"}, {padded("127.0.0.1:4002", 42), "white"}}));
  EXPECT_EQ(config_row(buffer, 5), (Runs{{"  Client ID ", "gray"}, {padded("7", 42), "white"}}));
  EXPECT_EQ(config_row(buffer, 6), Runs{});
  EXPECT_EQ(
      config_row(buffer, 9),
      (Runs{{"  Allow live", "gray"}, {" No   | ", "darkgray"}, {" Yes ", "black on cyan bold"}}));
  EXPECT_EQ(config_row(buffer, 12), (Runs{{"  Save error: disk full", "white bold"}}));
}

// A save error longer than the box is wrapped inside it, so that its reason
// at the end stays in view.
TEST(DrawDialogs, LongSaveErrorIsWrappedInsideTheBox) {
  App app = config_app(BrokerType::Dxtrade, ConfigField::Url);
  app.config_form.message =
      "Save error: config error: Failed to write /home/trader/.config/quendrix/config.toml: "
      "No space left on device";
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  // The inner width is 67 columns. The 42-character path does not fit after "write ", so it starts
  // the next row; "device" would end at column 68, so it wraps again.
  EXPECT_EQ(config_row(buffer, 12),
            (Runs{{"  Save error: config error: Failed to write ", "white bold"}}));
  EXPECT_EQ(
      config_row(buffer, 13),
      (Runs{{"  /home/trader/.config/quendrix/config.toml: No space left on ", "white bold"}}));
  EXPECT_EQ(config_row(buffer, 14), (Runs{{"  device", "white bold"}}));
}

TEST(DrawDialogs, LongConfigurationValuesAreCutOnlyAtTheBoxEdge) {
  App app = config_app(BrokerType::Dxtrade, ConfigField::Broker);
  app.config_form.base_url = std::string(50, 'u');
  // A wide character that would straddle the right edge is left out whole.
  std::string wide = "ab";
  // "ab" plus 27 wide characters is 56 columns, but the value has 55 (78 to 132). The 26th
  // character fills columns 130 and 131, and the 27th would straddle the border.
  for (int i = 0; i < 27; ++i) wide += "日";
  app.config_form.account = wide;
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  EXPECT_EQ(config_row(buffer, 4),
            (Runs{{"  URL       ", "gray"}, {std::string(50, 'u'), "white"}}));
  const std::uint32_t account_row = kConfigTop + 7;
  EXPECT_EQ(buffer.at(kConfigRight - 3, account_row).symbol, "日");
  EXPECT_EQ(buffer.at(kConfigRight - 1, account_row).symbol, " ");
  EXPECT_EQ(buffer.at(kConfigRight, account_row).symbol, "│");
  // The border keeps its own cyan style, whatever the value next to it holds.
  EXPECT_EQ(testing::draw_probe::describe(buffer.at(kConfigRight, account_row)), "cyan");
}

// At 80 columns every line of the dialog shows whole, hints included.
TEST(DrawDialogs, ConfigurationHintsShowWholeAt80Columns) {
  App app = config_app(BrokerType::Dxtrade, ConfigField::Broker);
  term::Buffer buffer = testing::draw_probe::draw(app, 80, 24);
  // (80-69)/2 rounds down to 5 and (24-16)/2 = 4, so the account line lands on row 12 and the
  // debug log line on row 14.
  EXPECT_EQ(buffer.find("┌ Configuration ─"), (term::Position{5, 4}));
  EXPECT_EQ(
      testing::draw_probe::runs(buffer, 12, 6, 73),
      (Runs{{"  Account   ", "gray"}, {padded("café", 42), "white"}, {"  optional", "darkgray"}}));
  EXPECT_EQ(testing::draw_probe::runs(buffer, 14, 6, 73), (Runs{{"  Debug log ", "gray"},
                                                                {std::string(42, ' '), "white"},
                                                                {"  empty = off", "darkgray"}}));
}

TEST(DrawDialogs, NarrowTerminals) {
  App app = order_entry_app();
  term::Buffer buffer = testing::draw_probe::draw(app, 60, 24);
  // A 56 x 8 box at ((60-56)/2, (24-8)/2) = (2, 8) puts its top-right corner at 57. The
  // configuration box clips to all 60 columns.
  EXPECT_EQ(buffer.find("┌ Order Entry ─"), (term::Position{2, 8}));
  EXPECT_EQ(buffer.at(57, 8).symbol, "┐");

  app.mode = Mode::Configuration;
  buffer = testing::draw_probe::draw(app, 60, 24);
  EXPECT_EQ(buffer.find("┌ Configuration ─"), (term::Position{0, 4}));
  EXPECT_EQ(buffer.at(59, 4).symbol, "┐");
  EXPECT_EQ(buffer.at(59, 8).symbol, "│");  // the URL line stops before the border

  // Under four columns the order entry has no width: the screen stays as it is.
  for (std::uint16_t width : {0, 1, 3, 4}) {
    SCOPED_TRACE(width);
    App entry = order_entry_app();
    App normal = order_entry_app();
    normal.mode = Mode::Normal;
    EXPECT_EQ(testing::draw_probe::draw(entry, width, 24),
              testing::draw_probe::draw(normal, width, 24));
  }
  App five = order_entry_app();
  buffer = testing::draw_probe::draw(five, 5, 24);
  EXPECT_EQ(buffer.at(2, 8).symbol, "┐");  // one column: the corners overlap
}

// Ids U1.. and codes C1.. with paperMoney left at its default, which the tests show as LIVE.
std::vector<AccountInfo> numbered_accounts(std::size_t n) {
  std::vector<AccountInfo> out;
  for (std::size_t i = 1; i <= n; ++i) {
    out.push_back(
        AccountInfo{.id = "U" + std::to_string(i), .accountCode = "C" + std::to_string(i)});
  }
  return out;
}

TEST(DrawDialogs, AccountSwitchListsAccountsWithMarkerAndSelection) {
  App app;
  app.mode = Mode::SwitchAccount;
  app.app_state.accounts = numbered_accounts(3);
  // With no account code set, the id is shown in its place ("A1 · A1").
  app.app_state.accounts[0] = AccountInfo{.id = "A1", .paperMoney = false};
  app.app_state.accounts[1].paperMoney = true;
  // The current account gets the ● marker and white bold text, while the selected one
  // (switcher_account) is drawn black on cyan.
  app.app_state.current_account = app.app_state.accounts[1];
  app.switcher_account = "A1";
  term::Buffer buffer = testing::draw_probe::draw(app, 200, 50);
  // A 50 x 7 box at ((200-50)/2, (50-7)/2) = (75, 21) has its corner at (124, 27).
  EXPECT_EQ(buffer.find("┌ Switch Account ─"), (term::Position{75, 21}));
  EXPECT_EQ(buffer.at(124, 27).symbol, "┘");  // 50 x 7
  auto line = [&](std::uint32_t y) { return testing::draw_probe::runs(buffer, y, 76, 124); };
  EXPECT_EQ(line(22), (Runs{{"  A1 · A1 · LIVE", "black on cyan bold"}}));
  EXPECT_EQ(line(23), (Runs{{"● U2 · C2 · PAPER", "white bold"}}));
  EXPECT_EQ(line(24), (Runs{{"  U3 · C3 · LIVE", "white"}}));
  EXPECT_EQ(line(25), Runs{});
  EXPECT_EQ(line(26), (Runs{{" ↑↓:select  Enter:switch  Esc:cancel", "gray"}}));
}

TEST(DrawDialogs, AccountSwitchWithMoreAccountsThanRows) {
  App app;
  app.mode = Mode::SwitchAccount;
  app.app_state.accounts = numbered_accounts(30);
  // The box takes all 20 rows: accounts on rows 1 to 17, the hint on 18 and the border on 19. The
  // list does not scroll to the selection, so no row is lit.
  app.switcher_account = "U25";  // below the last row shown: nothing is highlighted
  term::Buffer buffer = testing::draw_probe::draw(app, 80, 20);
  EXPECT_EQ(buffer.find("┌ Switch Account ─"), (term::Position{15, 0}));
  for (std::uint32_t y = 1; y <= 17; ++y) {
    EXPECT_EQ(testing::draw_probe::runs(buffer, y, 16, 64),
              (Runs{{fmt::format("  U{} · C{} · LIVE", y, y), "white"}}));
  }
  EXPECT_EQ(testing::draw_probe::runs(buffer, 18, 16, 64),
            (Runs{{" ↑↓:select  Enter:switch  Esc:cancel", "gray"}}));
  EXPECT_EQ(buffer.at(15, 19).symbol, "└");

  app.app_state.accounts.clear();
  buffer = testing::draw_probe::draw(app, 80, 20);
  // With no accounts the box shrinks and is centred at row 8, with its hint two rows below its
  // top.
  EXPECT_EQ(buffer.find("┌ Switch Account ─"), (term::Position{15, 8}));
  EXPECT_EQ(testing::draw_probe::runs(buffer, 10, 16, 64),
            (Runs{{" ↑↓:select  Enter:switch  Esc:cancel", "gray"}}));
}

}  // namespace
}  // namespace quendrix
