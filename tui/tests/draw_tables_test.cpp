/*
 * Checks the positions and orders tables drawn at 120 by 30, and the profit matching behind the
 * orders table's P&L column. Rows are read by cutting them at fixed column starts into cells, each
 * carrying the style of its first character, so tests compare what each column shows and how it is
 * coloured. Cases cover symbols, quantities and prices, missing fields, focus and the hints it
 * brings, and the sorting and greying of orders. They also cover selection scrolling and a
 * highlight that follows its order as it moves. The last test feeds closing_order_pnl rows in
 * table order and checks the profit each closing fill gets by first-in first-out matching.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "app/app.h"
#include "app_harness.h"
#include "draw_probe.h"

namespace quendrix {
namespace {

// At 120 x 30 the positions box takes rows 6..14 (header 7, rows 8..13) and
// the orders box rows 15..28 (header 16, rows 17..27).
constexpr std::uint16_t kWidth = 120, kHeight = 30;
// Each box's header sits one row below its top edge. Rows 8 to 13 show six positions and rows 17
// to 27 show eleven orders, so any selection past those must scroll.
constexpr std::uint32_t kPositionsTop = 6, kPositionsHeader = 7, kFirstPosition = 8;
constexpr std::uint32_t kOrdersTop = 15, kOrdersHeader = 16, kFirstOrder = 17;
constexpr std::size_t kVisiblePositions = 6, kVisibleOrders = 11;
// First column of each cell: percentages of the inner width less the gaps.
const std::vector<std::uint32_t> kPositionColumns = {1, 34, 52, 76, 102};
const std::vector<std::uint32_t> kOrderColumns = {1, 13, 22, 30, 39, 49, 58, 69, 83, 97};

using Cells = std::vector<std::pair<std::string, std::string>>;  // text, style of its first cell

// The cells of row y cut at the given column starts, trailing blanks trimmed.
Cells cells(const term::Buffer& buffer, std::uint32_t y, const std::vector<std::uint32_t>& starts) {
  // Each cell ends one column before the next start, leaving out the gap, and the last cell ends
  // before the right border at kWidth - 1. The first position cell, for example, spans columns 1
  // to 32.
  Cells out;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint32_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : kWidth - 1;
    std::string text;
    for (std::uint32_t x = starts[i]; x < end; ++x) text += buffer.at(x, y).symbol;
    text.erase(text.find_last_not_of(' ') + 1);
    // Only the first character's style is kept, so a cell whose style changes midway compares as
    // its first style.
    out.emplace_back(text, testing::draw_probe::describe(buffer.at(starts[i], y)));
  }
  return out;
}

// The cost of 12.5 shows as 12.50 in the Cost column.
Position position_costing_12_5(std::optional<std::string> symbol, std::optional<double> quantity) {
  Position p = testing::position(std::move(symbol), std::nullopt, quantity);
  p.cost = 12.5;
  return p;
}

TEST(DrawTables, PositionsTableShowsEveryPositionWithItsStyles) {
  App app;
  // With EURUSD active, the position keyed by that code is drawn cyan bold, while other symbols
  // are white bold.
  app.active_symbol = "EURUSD";
  // Four positions: a short keyed only by positionCode, one with only an instrumentId, one with
  // neither symbol nor quantity, and a flat AAPL.
  app.app_state.positions = {
      Position{.positionKey = PositionKey{.positionCode = "EURUSD"}, .quantity = -3},
      Position{.positionKey = PositionKey{.instrumentId = "7"}, .quantity = 2, .costBasis = 1.005},
      position_costing_12_5(std::nullopt, std::nullopt),
      position_costing_12_5("AAPL", 0),
  };
  term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_TRUE(testing::draw_probe::row(buffer, kPositionsTop)
                  .starts_with("┌ Positions (4) — Tab:switch ─"));
  EXPECT_EQ(
      testing::draw_probe::style_in_row(buffer, kPositionsTop, "┌ Positions (4) — Tab:switch ─"),
      "cyan");
  EXPECT_EQ(cells(buffer, kPositionsHeader, kPositionColumns), (Cells{{"Symbol", "yellow bold"},
                                                                      {"Qty", "yellow bold"},
                                                                      {"Cost", "yellow bold"},
                                                                      {"Cost Basis", "yellow bold"},
                                                                      {"", "yellow bold"}}));
  // The short's quantity is red bold, its missing cost and cost basis show "--", and the focused
  // table adds an x:close hint.
  EXPECT_EQ(cells(buffer, kFirstPosition, kPositionColumns), (Cells{{"EURUSD", "cyan bold"},
                                                                    {"-3", "red bold"},
                                                                    {"--", "white"},
                                                                    {"--", "white"},
                                                                    {"x:close", "gray"}}));
  // A position without a symbol shows "?". Its cost basis of 1.005 keeps three decimals rather
  // than being cut to two.
  EXPECT_EQ(cells(buffer, kFirstPosition + 1, kPositionColumns), (Cells{{"?", "white bold"},
                                                                        {"2", "green bold"},
                                                                        {"--", "white"},
                                                                        {"1.005", "white"},
                                                                        {"x:close", "gray"}}));
  // The position with no quantity reads 0 in green, the colour for zero and above, and gets no
  // close hint.
  EXPECT_EQ(cells(buffer, kFirstPosition + 2, kPositionColumns), (Cells{{"?", "white bold"},
                                                                        {"0", "green bold"},
                                                                        {"12.50", "white"},
                                                                        {"--", "white"},
                                                                        {"", "plain"}}));
  EXPECT_EQ(cells(buffer, kFirstPosition + 3, kPositionColumns)[0],
            (std::pair<std::string, std::string>{"AAPL", "white bold"}));

  // Moving focus to orders turns the positions title gray without its Tab:switch hint and drops
  // the close hints. The orders title gets the hint in cyan.
  app.focus = Focus::Orders;
  buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_EQ(testing::draw_probe::style_in_row(buffer, kPositionsTop, "┌ Positions (4) ─"), "gray");
  EXPECT_EQ(cells(buffer, kFirstPosition, kPositionColumns)[4],
            (std::pair<std::string, std::string>{"", "plain"}));
  EXPECT_EQ(testing::draw_probe::style_in_row(buffer, kOrdersTop, "┌ Orders (0) — Tab:switch ─"),
            "cyan");
}

TEST(DrawTables, WithoutAnActiveSymbolAnEmptySymbolIsTheActiveOne) {
  App app;
  // With no active symbol, the row for "X" must keep the non-active white bold style, while the
  // first row still shows its quantity of 1.
  app.app_state.positions = {position_costing_12_5("", 1), position_costing_12_5("X", 1)};
  term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_EQ(testing::draw_probe::describe(buffer.at(1, kFirstPosition + 1)), "white bold");
  EXPECT_EQ(cells(buffer, kFirstPosition, kPositionColumns)[1].first, "1");
}

TEST(DrawTables, SymbolsThatWouldReorderTheRowShowReplacementsInWrittenOrder) {
  App app;
  app.active_symbol = "X";
  // The right-to-left override in the first symbol becomes U+FFFD. So do each of the isolate
  // controls, the zero-width space and the line separator in the second symbol, with the
  // characters staying in the order written.
  app.app_state.positions = {position_costing_12_5("AB\u202E12", 1),
                             position_costing_12_5("\u2067C\u2069\u200B\u2028", 2)};
  term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  auto texts = [&](std::uint32_t y) {
    std::vector<std::string> out;
    for (const auto& cell : cells(buffer, y, kPositionColumns)) out.push_back(cell.first);
    // Only symbol, quantity and cost are compared; resize drops the later cells.
    out.resize(3);
    return out;
  };
  EXPECT_EQ(texts(kFirstPosition), (std::vector<std::string>{"AB\uFFFD12", "1", "12.50"}));
  EXPECT_EQ(texts(kFirstPosition + 1),
            (std::vector<std::string>{"\uFFFDC\uFFFD\uFFFD\uFFFD", "2", "12.50"}));
}

// Builds an order from named fields through the harness's order_of, so each case fits on one line.
Order make_order(std::string id, std::string instrument, std::string side, std::string effect,
                 std::string status, std::optional<double> filled, std::optional<double> average,
                 std::string time) {
  return testing::order_of({.id = std::move(id),
                            .instrument = std::move(instrument),
                            .side = std::move(side),
                            .position_effect = std::move(effect),
                            .status = std::move(status),
                            .filled_quantity = filled,
                            .average_price = average,
                            .transaction_time = std::move(time)});
}

TEST(DrawTables, OrdersTableShowsOpenAndFinishedRows) {
  App app;
  // Focus on orders gives unfinished rows the x:cancel hint.
  app.focus = Focus::Orders;
  Order open = make_order("1", "AAPL", "SELL", "OPENING", "WORKING", std::nullopt, std::nullopt,
                          "2024-05-01T14:03:07Z");
  open.type = "LIMIT";
  // A sell of -5 shows its quantity as 5; the Side column carries the direction.
  open.quantity = -5;
  open.limitPrice = 187.3;
  // An order with only an id and an issue time shows "?" for each missing text, 0 for its
  // quantity, and its issue time in the Time column.
  Order bare;
  bare.orderId = "2";
  bare.issueTime = "2024-05-01";
  Order opening = make_order("3", "X", "BUY", "OPENING", "FILLED", 10, 100, "2024-04-01T00:00:00Z");
  Order closing =
      make_order("4", "X", "SELL", "CLOSING", "FILLED", 12, 120, "2024-04-02T09:30:00Z");
  // With no time at all, this order sorts last and shows "--" for Time.
  Order timeless;
  timeless.orderId = "5";
  timeless.side = "BUY";
  for (const Order& o : {open, bare, opening, closing, timeless}) app.order_map.merge(o);

  term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_TRUE(
      testing::draw_probe::row(buffer, kOrdersTop).starts_with("┌ Orders (5) — Tab:switch ─"));
  EXPECT_EQ(cells(buffer, kOrdersHeader, kOrderColumns), (Cells{{"Symbol", "yellow bold"},
                                                                {"Side", "yellow bold"},
                                                                {"Type", "yellow bold"},
                                                                {"Qty", "yellow bold"},
                                                                {"Limit", "yellow bold"},
                                                                {"Fill", "yellow bold"},
                                                                {"P&L", "yellow bold"},
                                                                {"Status", "yellow bold"},
                                                                {"Time", "yellow bold"},
                                                                {"", "yellow bold"}}));
  // Newest first: open, bare (its issue time sorts after the April texts), closing, opening,
  // timeless.
  EXPECT_EQ(cells(buffer, kFirstOrder, kOrderColumns), (Cells{{"AAPL", "white"},
                                                              {"SELL", "red bold"},
                                                              {"LIMIT", "white"},
                                                              {"5", "white"},
                                                              {"187.3", "white"},
                                                              {"--", "white"},
                                                              {"", "plain"},
                                                              {"WORKING", "cyan"},
                                                              {"14:03:07", "white"},
                                                              {"x:cancel", "gray"}}));
  // The bare order's missing side still shows red bold. Its date-only issue time shows whole,
  // while full timestamps show only hours, minutes and seconds.
  EXPECT_EQ(cells(buffer, kFirstOrder + 1, kOrderColumns), (Cells{{"?", "white"},
                                                                  {"?", "red bold"},
                                                                  {"?", "white"},
                                                                  {"0", "white"},
                                                                  {"--", "white"},
                                                                  {"--", "white"},
                                                                  {"", "plain"},
                                                                  {"?", "cyan"},
                                                                  {"2024-05-01", "white"},
                                                                  {"x:cancel", "gray"}}));
  // This closing fill is matched against the opening's 10 at 100: 10 × (120 - 100) gives +200.00
  // in green, and its 2 unmatched units add nothing. The whole finished row is gray and has no
  // cancel hint.
  EXPECT_EQ(cells(buffer, kFirstOrder + 2, kOrderColumns), (Cells{{"X", "gray"},
                                                                  {"SELL", "gray"},
                                                                  {"?", "gray"},
                                                                  {"0", "gray"},
                                                                  {"--", "gray"},
                                                                  {"120", "gray"},
                                                                  {"+200.00", "green"},
                                                                  {"FILLED", "gray"},
                                                                  {"09:30:00", "gray"},
                                                                  {"", "gray"}}));
  // The opening fill gets no P&L, leaving that cell empty.
  EXPECT_EQ(cells(buffer, kFirstOrder + 3, kOrderColumns)[6],
            (std::pair<std::string, std::string>{"", "gray"}));
  // The timeless buy is green bold, and its missing time shows "--".
  EXPECT_EQ(cells(buffer, kFirstOrder + 4, kOrderColumns)[1],
            (std::pair<std::string, std::string>{"BUY", "green bold"}));
  EXPECT_EQ(cells(buffer, kFirstOrder + 4, kOrderColumns)[8].first, "--");

  // With focus back on positions, the orders title goes gray and the cancel hint leaves the first
  // row.
  app.focus = Focus::Positions;
  buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_EQ(testing::draw_probe::style_in_row(buffer, kOrdersTop, "┌ Orders (5) ─"), "gray");
  EXPECT_EQ(cells(buffer, kFirstOrder, kOrderColumns)[9].first, "");
}

// Two decimals showed orders at 1.08467 and 1.08412 both as 1.08, an order
// of 0.25 as 0.2, and an IBKR market order with the 0 TWS reports as a limit.
TEST(DrawTables, OrderFiguresShowAsHeld) {
  // Quantities show as absolute values in their own digits, 0.25 rather than 0.2. A precision pads
  // the limit as on the quote line. A market order shows "--" for Limit whatever its limit field
  // or precision.
  const struct {
    const char* type;
    double quantity;
    double limit;
    std::optional<std::int32_t> precision;
    std::vector<std::string> shown;  // Qty, Limit
  } cases[] = {
      {"LIMIT", 0.25, 1.08467, std::nullopt, {"0.25", "1.08467"}},
      {"LIMIT", 1, 1.08412, std::nullopt, {"1", "1.08412"}},
      {"LIMIT", -2.75, 1.2765, 5, {"2.75", "1.27650"}},
      {"LIMIT", 10000, 412.35, 2, {"10000", "412.35"}},
      {"MARKET", 3, 0.0, std::nullopt, {"3", "--"}},
      {"MARKET", 3, 1.5, 2, {"3", "--"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown[1]);
    App app;
    Order order = make_order("1", "EURUSD", "BUY", "OPENING", "WORKING", std::nullopt, std::nullopt,
                             "2024-05-01T14:03:07Z");
    order.type = c.type;
    order.quantity = c.quantity;
    order.limitPrice = c.limit;
    app.order_map.merge(order);
    app.app_state.instrument_slots.put(app.app_state.instruments,
                                       Instrument{.symbol = "EURUSD", .precision = c.precision});
    const Cells row =
        cells(testing::draw_probe::draw(app, kWidth, kHeight), kFirstOrder, kOrderColumns);
    EXPECT_EQ((std::vector<std::string>{row[3].first, row[4].first}), c.shown);
  }
}
TEST(DrawTables, NegativePnlIsRedAndTimesInsideCharactersDoNotBreakTheRow) {
  App app;
  // Opening 1 at 100 and closing 1 at 90 give 1 × (90 - 100) = -10.00, shown in red.
  app.order_map.merge(make_order("o", "X", "BUY", "OPENING", "FILLED", 1, 100, "1"));
  // Byte 11 falls inside "é": the cut shows a replacement character, nothing worse.
  app.order_map.merge(
      make_order("c", "X", "SELL", "CLOSING", "FILLED", 1, 90, "2024-05-01é14:03:07Z"));
  term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  const Cells row = cells(buffer, kFirstOrder, kOrderColumns);
  EXPECT_EQ(row[6], (std::pair<std::string, std::string>{"-10.00", "red"}));
  // The time cell takes the eight bytes from byte 11: the lone second byte of "é" turns into
  // U+FFFD and is followed by the seven bytes "14:03:0".
  EXPECT_EQ(row[8].first,
            "\xEF\xBF\xBD"
            "14:03:0");
}

TEST(DrawTables, SelectionIsHighlightedAndScrolledIntoView) {
  App app;
  // Makes 30 positions, P0 to P29, and 30 orders whose times fall one second apart, so O0 lists
  // first and O29 last.
  for (int i = 0; i < 30; ++i) {
    app.app_state.positions.push_back(position_costing_12_5("P" + std::to_string(i), i));
    Order order;
    order.orderId = "O" + std::to_string(i);
    order.instrument = order.orderId;
    order.transactionTime = fmt::format("2024-05-01T00:00:{:02}Z", 59 - i);  // O0 newest
    app.order_map.merge(order);
  }
  // Row 20 lies below the six visible rows, so the position offset becomes 20 + 1 - 6 = 15 and P15
  // to P20 show, with P20 last. The preset order offset of 25 sits past row 3, so it is pulled
  // back to 3, putting O3 first and O3 to O13 in view.
  app.select_position_row(20);
  app.select_order_row(3);
  app.order_selection.offset = 25;

  term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_EQ(app.position_selection.offset, 20 + 1 - kVisiblePositions);
  EXPECT_EQ(app.order_selection.offset, 3u);
  for (std::size_t i = 0; i < kVisiblePositions; ++i) {
    EXPECT_EQ(cells(buffer, kFirstPosition + i, kPositionColumns)[0].first,
              "P" + std::to_string(15 + i));
  }
  const std::uint32_t selected_row = kFirstPosition + kVisiblePositions - 1;
  const testing::draw_probe::Runs highlighted =
      testing::draw_probe::runs(buffer, selected_row, 1, kWidth - 1);
  // The selected row must form one run across the inner width, so the highlight covers every
  // column; the row above keeps the non-active style.
  ASSERT_EQ(highlighted.size(), 1u);
  EXPECT_EQ(highlighted[0].second, "white on blue bold");
  EXPECT_EQ(testing::draw_probe::describe(buffer.at(1, selected_row - 1)), "white bold");
  EXPECT_EQ(cells(buffer, kFirstOrder, kOrderColumns)[0],
            (std::pair<std::string, std::string>{"O3", "white on blue bold"}));
  EXPECT_EQ(cells(buffer, kFirstOrder + kVisibleOrders - 1, kOrderColumns)[0].first, "O13");
  // The row after the eleventh visible order is the box's bottom edge.
  EXPECT_TRUE(testing::draw_probe::row(buffer, kFirstOrder + kVisibleOrders).starts_with("└──"));

  // Without a selection the offset stays where it was, within the rows.
  app.position_selection = PositionSelection{.offset = 99};
  testing::draw_probe::draw(app, kWidth, kHeight);
  EXPECT_EQ(app.position_selection.offset, 29u);
}

// The highlight stays on the chosen order wherever pushes move it, and the
// view scrolls to keep it shown.
TEST(DrawTables, TheHighlightFollowsItsOrderAndTheViewScrollsWithIt) {
  App app;
  // Orders here are timed by minute. Pushing an order again under the same id moves it to where
  // its new time sorts.
  const auto at_second = [](std::string id, int second) {
    Order order;
    order.orderId = id;
    order.instrument = std::move(id);
    order.transactionTime = fmt::format("2024-05-01T00:{:02}:00Z", second);
    return order;
  };
  // O0 is at minute 59 and O29 at minute 30, so row 3 selects O3.
  for (int i = 0; i < 30; ++i) app.order_map.merge(at_second("O" + std::to_string(i), 59 - i));
  app.focus = Focus::Orders;
  app.select_order_row(3);
  const std::pair<std::string, std::string> chosen{"O3", "white on blue bold"};
  // The cases run in order on the same app, so each starts from the list the previous one left.
  const struct {
    const char* name;
    Order pushed;
    std::uint32_t screen_row;
    std::size_t offset;
  } cases[] = {
      {"the oldest now: last row, scrolled down", at_second("O3", 0), kVisibleOrders - 1, 19},
      {"a newer order above it", at_second("N", 59), kVisibleOrders - 1, 20},
      {"the newest now: first row, scrolled up", at_second("O3", 60), 0, 0},
  };
  // First O3 moves to minute 0, the oldest, becoming row 29 of 30, so the offset is 29 + 1 - 11 =
  // 19 and O3 sits on the last visible row. Then N at minute 59 lands above it, making O3 row 30
  // and the offset 20. At minute 60 O3 sorts first and the offset returns to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.order_map.merge(c.pushed);
    term::Buffer buffer = testing::draw_probe::draw(app, kWidth, kHeight);
    EXPECT_EQ(app.order_selection.offset, c.offset);
    EXPECT_EQ(cells(buffer, kFirstOrder + c.screen_row, kOrderColumns)[0], chosen);
    // Every other visible row must lack the highlight style, so the highlight marks only the
    // chosen order.
    for (std::uint32_t row = 0; row < kVisibleOrders; ++row) {
      if (row == c.screen_row) continue;
      EXPECT_NE(cells(buffer, kFirstOrder + row, kOrderColumns)[0].second, chosen.second) << row;
    }
  }
}

// rows are given newest first, as the table lists them; expected maps each closing fill's key to
// its profit.
struct PnlCase {
  const char* name;
  std::vector<Order> rows;  // as the orders table lists them
  std::map<std::string, double> expected;
};

TEST(ClosingOrderPnl, MatchesClosingFillsFirstInFirstOut) {
  // A short local name for make_order keeps each case on one line.
  auto o = make_order;
  const double inf = std::numeric_limits<double>::infinity();
  // Only the first leg counts, so the closing leg pushed after it leaves this a buy that opens 2
  // at 100.
  Order mixed_legs = o("m", "X", "BUY", "OPENING", "FILLED", 2, 100, "1");
  mixed_legs.legs->push_back(OrderLeg{.positionEffect = "CLOSING"});
  Order chained = o("c", "X", "SELL", "CLOSING", "FILLED", 1, 130, "2");
  // A non-empty orderChainId becomes the key for the profit, so this fill's 30 is stored under
  // "chain".
  chained.orderChainId = "chain";
  Order empty_chain = o("e", "X", "SELL", "CLOSING", "FILLED", 1, 130, "3");
  empty_chain.orderChainId = "";
  Order no_side = o("n", "X", "", "CLOSING", "FILLED", 1, 130, "4");
  // Even without a side, this closing takes the second opened unit: 130 - 100 = 30 under its id
  // "n". The empty chain id and the empty leg list get no entry.
  no_side.side.reset();
  Order no_legs = o("l", "X", "SELL", "CLOSING", "FILLED", 1, 130, "5");
  no_legs.legs = std::vector<OrderLeg>{};

  // In the first case, a's 10 at 100 and b's 5 at 110 feed c's 12 at 120: 10 × 20 + 2 × 10 = 220.
  // The short closes 4 at 45 against -4 opened at 50: 4 × 5 = 20. In the unmatched case, c takes
  // all 5 at 10 for 5 × 2 = 10, its other 3 are dropped, and d finds the queue empty and gets 0.
  const PnlCase cases[] = {
      {"two openings, one closing across both",
       {o("c", "X", "SELL", "CLOSING", "FILLED", 12, 120, "3"),
        o("b", "X", "BUY", "OPENING", "FILLED", 5, 110, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 10, 100, "1")},
       {{"c", 220}}},
      {"closing a short",
       {o("c", "X", "BUY", "CLOSING", "COMPLETED", 4, 45, "2"),
        o("a", "X", "SELL", "OPENING", "FILLED", -4, 50, "1")},
       {{"c", 20}}},
      {"unmatched quantity ignored, an emptied queue gives zero",
       {o("d", "X", "SELL", "CLOSING", "FILLED", 3, 12, "3"),
        o("c", "X", "SELL", "CLOSING", "FILLED", 8, 12, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 5, 10, "1")},
       {{"c", 10}, {"d", 0}}},
      {"a loss",
       {o("c", "X", "SELL", "CLOSING", "FILLED", 1, 90, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 1, 100, "1")},
       {{"c", -10}}},
      {"closings that match nothing get no entry",
       {o("w", "X", "SELL", "CLOSING", "WORKING", 1, 120, "6"),
        o("p", "X", "SELL", "CLOSING", "FILLED", 1, std::nullopt, "5"),
        o("q", "X", "SELL", "CLOSING", "FILLED", std::nullopt, 120, "4"),
        o("y", "Y", "SELL", "CLOSING", "FILLED", 1, 120, "3"),
        o("z", "X", "SELL", "CLOSING", "FILLED", 0, 120, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 10, 100, "1")},
       {}},
      {"openings that are not finished or lack figures feed nothing",
       {o("c", "X", "SELL", "CLOSING", "FILLED", 1, 120, "9"),
        o("a", "X", "BUY", "OPENING", "WORKING", 1, 100, "1"),
        o("b", "X", "BUY", "OPENING", "FILLED", std::nullopt, 100, "2"),
        o("d", "X", "BUY", "OPENING", "FILLED", 1, std::nullopt, "3"),
        o("e", "X", "BUY", "OPENING", "FILLED", 0, 100, "4"),
        o("f", "X", "BUY", "OPENING", "FILLED", std::nan(""), 100, "5"),
        o("g", "", "BUY", "OPENING", "FILLED", 1, 100, "6")},
       {}},
      {"a later opening still feeds an earlier closing",
       {o("a", "X", "BUY", "OPENING", "FILLED", 1, 100, "2"),
        o("c", "X", "SELL", "CLOSING", "FILLED", 1, 105, "1")},
       {{"c", 5}}},
      // The table lists equal times the last known first: b came first.
      {"equal times match the one known first",
       {o("c", "X", "SELL", "CLOSING", "FILLED", 1, 150, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 1, 100, "1"),
        o("b", "X", "BUY", "OPENING", "FILLED", 1, 200, "1")},
       {{"c", -50}}},
      {"only the first leg counts; order keys and sides",
       {no_legs, no_side, empty_chain, chained, mixed_legs},
       {{"chain", 30}, {"n", 30}}},
      {"a remainder below 0.0001 is dropped",
       {o("d", "X", "SELL", "CLOSING", "FILLED", 1, 11, "3"),
        o("c", "X", "SELL", "CLOSING", "FILLED", 1, 11, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 1.00005, 10, "1")},
       {{"c", 1}, {"d", 0}}},
      {"a remainder of exactly 0.0001 stays",
       {o("d", "X", "SELL", "CLOSING", "FILLED", 1, 20, "3"),
        o("c", "X", "SELL", "CLOSING", "FILLED", 0.0001, 20, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", 0.0002, 10, "1")},
       {{"c", 0.001}, {"d", 0.001}}},
      {"infinite fills end",
       {o("c", "X", "SELL", "CLOSING", "FILLED", inf, 11, "2"),
        o("a", "X", "BUY", "OPENING", "FILLED", inf, 10, "1")},
       {{"c", inf}}},
  };
  for (const PnlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A closing that never meets a fed queue gets no entry, unlike one that meets an emptied queue
    // and gets 0. For the remainders, 1.00005 less 1 leaves 0.00005, which is dropped, so d gets
    // 0. 0.0002 less 0.0001 leaves exactly 0.0001, so c and d each get 0.0001 × 10 = 0.001.
    const PnlMap pnl = closing_order_pnl(c.rows);
    std::map<std::string, double> got;
    // Copies the result into a std::map so the size check and key lookups below work the same for
    // every case.
    for (const auto& [key, value] : pnl) got.emplace(key, value);
    // Equal sizes, with every expected key present, mean no extra keys slipped in.
    ASSERT_EQ(got.size(), c.expected.size());
    for (const auto& [key, value] : c.expected) {
      ASSERT_TRUE(got.contains(key)) << key;
      // An infinite profit is compared exactly, since EXPECT_NEAR would take inf - inf, which is
      // NaN, and fail.
      if (std::isinf(value)) {
        EXPECT_EQ(got[key], value) << key;
      } else {
        EXPECT_NEAR(got[key], value, 1e-9) << key;
      }
    }
  }
}

}  // namespace
}  // namespace quendrix
