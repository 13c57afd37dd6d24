#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_harness.h"
#include "draw_probe.h"

namespace quendrix {
namespace {

constexpr std::uint16_t kHeight = 30;
// At 30 rows: the positions box's header row, its first row, then the orders'.
constexpr std::uint32_t kPositionsHeader = 7, kFirstPosition = 8;
constexpr std::uint32_t kOrdersHeader = 16, kFirstOrder = 17;

struct Token {
  std::uint32_t x;
  std::string text;
};

bool is_gap(const term::Cell& cell) { return cell.symbol == " " || cell.symbol == "│"; }

// Row y read as runs of cells between blanks and box sides.
std::vector<Token> tokens(const term::Buffer& buffer, std::uint32_t y) {
  std::vector<Token> out;
  bool open = false;
  for (std::uint32_t x = 0; x < buffer.area().width; ++x) {
    const term::Cell& cell = buffer.at(x, y);
    if (is_gap(cell)) {
      open = false;
      continue;
    }
    if (!open) out.push_back({x, ""});
    open = true;
    out.back().text += cell.symbol;
  }
  return out;
}

bool holds_digit_or_mark(const std::string& text) {
  return text.find_first_of("0123456789#") != std::string::npos;
}

// The tokens of row y that hold a digit or a cut mark: the figures it shows.
std::vector<std::string> figures_in_row(const term::Buffer& buffer, std::uint32_t y) {
  std::vector<std::string> out;
  for (const Token& token : tokens(buffer, y)) {
    if (holds_digit_or_mark(token.text)) out.push_back(token.text);
  }
  return out;
}

// Whether each figure of row y starts where a header of row header_y starts:
// under its own column, not pushed aside by what stands before it.
bool figures_under_headers(const term::Buffer& buffer, std::uint32_t header_y, std::uint32_t y) {
  std::set<std::uint32_t> starts;
  for (const Token& token : tokens(buffer, header_y)) starts.insert(token.x);
  // "Cost Basis" is two runs; its second one is no column start, and no
  // figure stands there.
  return std::ranges::all_of(tokens(buffer, y), [&](const Token& token) {
    return !holds_digit_or_mark(token.text) || starts.contains(token.x);
  });
}

Order limit_order(std::string id, std::string symbol, double quantity, double limit,
                  std::string time) {
  Order order = testing::order_of({.id = std::move(id),
                                   .instrument = std::move(symbol),
                                   .side = "BUY",
                                   .status = "WORKING",
                                   .transaction_time = std::move(time)});
  order.type = "LIMIT";
  order.quantity = quantity;
  order.limitPrice = limit;
  return order;
}

// The figures that have been read as others, beside symbols with wide
// characters, whose cut must not shift what follows.
App app_with_long_figures() {
  App app;
  Position position = testing::position("株式会社EURUSD", std::nullopt, 12500.0);
  position.cost = 104250.25;
  position.costBasis = 38950.0;
  app.app_state.positions.push_back(position);
  app.order_map.merge(
      limit_order("A", "株式会社XAUUSD", 100000.0, 104250.25, "2024-05-01T14:03:07Z"));
  app.order_map.merge(limit_order("B", "EURUSD", 12500.0, 38950.0, "2024-05-01T14:02:00Z"));
  return app;
}

struct FigureCase {
  std::uint16_t width;
  std::vector<std::string> position;  // the figures its row shows, left to right
  std::vector<std::string> newer_order;
  std::vector<std::string> older_order;
};

TEST(TableFigures, AFigureShowsWholeOrVisiblyCutNeverAsAnotherNumber) {
  const FigureCase cases[] = {
      {100,
       {"12500", "104250.25", "38950"},
       {"100000", "104250.25", "14:03:07"},
       {"12500", "38950", "14:02:00"}},
      {80,
       {"12500", "104250.25", "38950"},
       {"100000", "104250.25", "14:03:07"},
       {"12500", "38950", "14:02:00"}},
      {50,
       {"12500", "104250.25", "38950"},
       {"100000", "104250.25", "14:03:07"},
       {"12500", "38950", "14:02:00"}},
      // Too narrow for every figure: the first ones whole, the next marked
      // across its column, the rest not shown at all.
      {25, {"12500", "104250.25", "38950"}, {"100000", "########"}, {"12500", "38950"}},
  };
  for (const FigureCase& c : cases) {
    SCOPED_TRACE(c.width);
    App app = app_with_long_figures();
    const term::Buffer buffer = testing::draw_probe::draw(app, c.width, kHeight);
    EXPECT_EQ(figures_in_row(buffer, kFirstPosition), c.position);
    EXPECT_EQ(figures_in_row(buffer, kFirstOrder), c.newer_order);
    EXPECT_EQ(figures_in_row(buffer, kFirstOrder + 1), c.older_order);
    EXPECT_TRUE(figures_under_headers(buffer, kPositionsHeader, kFirstPosition));
    EXPECT_TRUE(figures_under_headers(buffer, kOrdersHeader, kFirstOrder));
    EXPECT_TRUE(figures_under_headers(buffer, kOrdersHeader, kFirstOrder + 1));
  }
}

TEST(TableFigures, AColumnWidenedForALongFigureHoldsStillWhileTheRowsScroll) {
  App app = app_with_long_figures();
  for (int i = 0; i < 30; ++i) {
    app.order_map.merge(limit_order("S" + std::to_string(i), "EURUSD", 1, 1.5,
                                    "2024-05-01T13:" + std::to_string(10 + i) + ":00Z"));
  }
  app.select_order_row(0);
  const term::Buffer top = testing::draw_probe::draw(app, 80, kHeight);
  app.select_order_row(31);  // the long figures scrolled out of view
  const term::Buffer scrolled = testing::draw_probe::draw(app, 80, kHeight);
  EXPECT_EQ(testing::draw_probe::row(scrolled, kOrdersHeader),
            testing::draw_probe::row(top, kOrdersHeader));
  EXPECT_EQ(figures_in_row(scrolled, kFirstOrder),
            (std::vector<std::string>{"1", "1.5", "13:20:00"}));
  EXPECT_TRUE(figures_under_headers(scrolled, kOrdersHeader, kFirstOrder));
}

// Every figure a fixture holds, each as it is shown whole.
const std::set<std::string> kWholeFigures = {"12500",  "104250.25", "38950",
                                             "100000", "14:03:07",  "14:02:00"};

bool is_cut_mark(const std::string& text) {
  return !text.empty() && text.find_first_not_of('#') == std::string::npos;
}

TEST(TableFigures, FromOneCellToAWideScreenNoFigureShowsCutOrOutOfItsColumn) {
  // 122 sizes from 1 x 1 to 300 x 120.
  for (std::uint32_t step = 0; step < 122; ++step) {
    const auto width = static_cast<std::uint16_t>(1 + step * 299 / 121);
    const auto height = static_cast<std::uint16_t>(1 + step * 119 / 121);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    App app = app_with_long_figures();
    const term::Buffer buffer = testing::draw_probe::draw(app, width, height);
    std::optional<std::uint32_t> header;  // the header row of the box being read
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::string_view first = buffer.at(0, y).symbol.view();
      if (first == "┌") {
        header = y + 1;
        continue;
      }
      if (first != "│" || !header || y <= *header) continue;
      for (const std::string& figure : figures_in_row(buffer, y)) {
        EXPECT_TRUE(kWholeFigures.contains(figure) || is_cut_mark(figure)) << figure;
      }
      EXPECT_TRUE(figures_under_headers(buffer, *header, y)) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace quendrix
