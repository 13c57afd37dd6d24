/*
 * Tests widgets that render into a Buffer: Block borders and titles, Paragraph lines inside a
 * block, Clear blanking an area, and Table layout, highlighting and scrolling. Each test renders
 * into a small Buffer, then compares its rows as text and the styles of chosen cells. Table
 * scrolling is checked directly through scrolled_offset. It is also checked through
 * Frame::render_stateful_widget, which writes the new offset back into the TableState.
 */
#include <gtest/gtest.h>

#include "term/block.h"
#include "term/frame.h"
#include "term/paragraph.h"
#include "term/table.h"

namespace quendrix::term {
namespace {

using Lines = std::vector<std::string>;

TEST(Block, DrawsSingleLineBordersWithTheTitleInTheBorderStyle) {
  Buffer buffer(Rect{0, 0, 14, 4});
  Block block = Block::bordered();
  block.with_title(Line{" Orders (2) "}).with_border_style(Style{.fg = Color::Cyan});
  block.render(buffer.area(), buffer);
  EXPECT_EQ(buffer.lines(),
            (Lines{"┌ Orders (2) ┐", "│            │", "│            │", "└────────────┘"}));
  EXPECT_EQ(buffer.at(0, 0).fg, Color::Cyan);
  EXPECT_EQ(buffer.at(3, 0).fg, Color::Cyan);  // title text takes the border's colour
  // One border cell on each side: 14x4 at the origin leaves 12x2 starting at (1,1).
  EXPECT_EQ(block.inner(buffer.area()), (Rect{1, 1, 12, 2}));
}

TEST(Block, TitleIsCutBeforeTheRightCornerAndKeepsItsOwnStyle) {
  Buffer buffer(Rect{0, 0, 8, 3});
  Block block = Block::bordered();
  block.with_title(Line{Span{"T", Style{.fg = Color::Yellow}}, Span{"itle long"}})
      .with_border_style(Style{.fg = Color::Gray});
  block.render(buffer.area(), buffer);
  // Eight columns leave six between the corners, so "Title long" keeps "Title " and the right
  // corner still shows.
  EXPECT_EQ(buffer.row_text(0), "┌Title ┐");
  // The first span keeps its own yellow, while the unstyled span takes the border's gray.
  EXPECT_EQ(buffer.at(1, 0).fg, Color::Yellow);
  EXPECT_EQ(buffer.at(2, 0).fg, Color::Gray);
}

TEST(Block, TinyAreasNeitherCrashNorSpill) {
  // Sizes from 0 to 2 leave little or no room inside the border; nothing may be drawn outside the
  // area, and inner must stay within it.
  for (std::uint16_t w = 0; w < 3; ++w) {
    for (std::uint16_t h = 0; h < 3; ++h) {
      Buffer buffer(Rect{0, 0, 4, 4});
      Block block = Block::bordered();
      block.with_title(Line{"title"});
      block.render(Rect{1, 1, w, h}, buffer);
      const Rect inner = block.inner(Rect{1, 1, w, h});
      EXPECT_LE(inner.right(), 1u + w);
      EXPECT_LE(inner.bottom(), 1u + h);
      // The area starts at row 1, so row 0 must stay blank.
      EXPECT_EQ(buffer.row_text(0), "    ");
    }
  }
}

TEST(Paragraph, DrawsLinesInTheBlockCutAtTheRightEdgeWithoutWrapping) {
  Buffer buffer(Rect{0, 0, 10, 4});
  Paragraph paragraph({Line{"short"}, Line{"much too long for it"}, Line{"third"}});
  paragraph.with_block(Block::bordered());
  paragraph.render(buffer.area(), buffer);
  // Four rows leave two inside the border, so the third line is dropped and the second is cut to 8
  // cells.
  EXPECT_EQ(buffer.lines(), (Lines{"┌────────┐", "│short   │", "│much too│", "└────────┘"}));
}

TEST(Clear, BlanksTheModalAreaSoNothingShowsThrough) {
  Buffer buffer(Rect{0, 0, 6, 3});
  for (std::uint16_t y = 0; y < 3; ++y) {
    buffer.set_string(0, y, "xxxxxx", Style{.fg = Color::Red, .bg = Color::Blue, .bold = true});
  }
  Frame frame(buffer);
  // The area runs two rows past the buffer's bottom; only columns 1-4 of rows 1 and 2 get blanked.
  frame.render_widget(Clear{}, Rect{1, 1, 4, 5});
  EXPECT_EQ(buffer.lines(), (Lines{"xxxxxx", "x    x", "x    x"}));
  // Blanked cells also lose the red, blue and bold, not just the character.
  EXPECT_EQ(buffer.at(2, 1), Cell{});
}

// Builds a table with a bold yellow header, 50/30/20 percent widths, a blue highlight and `rows`
// rows of cyan "S<i>", i*10 and "x".
Table three_column_table(std::size_t rows) {
  Table table;
  table.header =
      Row({Line{"Sym"}, Line{"Qty"}, Line{""}}, Style{.fg = Color::Yellow, .bold = true});
  table.widths = {Constraint::percentage(50), Constraint::percentage(30),
                  Constraint::percentage(20)};
  table.highlight_style = Style{.fg = Color::White, .bg = Color::Blue, .bold = true};
  for (std::size_t i = 0; i < rows; ++i) {
    table.rows.push_back(Row({Line{"S" + std::to_string(i), Style{.fg = Color::Cyan}},
                              Line{std::to_string(i * 10)}, Line{"x"}}));
  }
  return table;
}

TEST(Table, LaysColumnsOutOverTheWidthLessTheGaps) {
  // 12 columns less 2 gaps: 10 to share, 5 / 3 / 2.
  const Table table = three_column_table(0);
  // Pairs of start column and width: 0+5, one gap, 6+3, one gap, 10+2.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> want{{0, 5}, {6, 3}, {10, 2}};
  EXPECT_EQ(table.columns(12), want);
}

TEST(Table, DrawsHeaderRowsAndCutsCellsAtTheirColumn) {
  Table table = three_column_table(2);
  table.rows[1].cells[0] = Line{"LONGSYMBOL"};
  Buffer buffer(Rect{0, 0, 12, 4});
  TableState state;
  table.render(buffer.area(), buffer, state);
  EXPECT_EQ(buffer.lines(),
            (Lines{"Sym   Qty   ", "S0    0   x ", "LONGS 10  x ", "            "}));
  EXPECT_EQ(buffer.at(0, 0).style(), (Style{Color::Yellow, Color::Reset, true}));
  EXPECT_EQ(buffer.at(0, 1).fg, Color::Cyan);
}

TEST(Table, SelectedRowIsPatchedWithTheHighlightOverItsOwnStyles) {
  Table table = three_column_table(3);
  table.rows[1].style = Style{.fg = Color::Gray};
  table.rows[1].cells[1] = Line{"10", Style{.bg = Color::Green}};
  Buffer buffer(Rect{0, 0, 12, 5});
  // Row 1 is drawn on buffer row 2, below the header.
  TableState state{.selected = 1};
  table.render(buffer.area(), buffer, state);
  for (std::uint32_t x = 0; x < 12; ++x) {
    // Every cell of the selected row, gaps included, takes the highlight over the row's gray and
    // the cell's green background.
    EXPECT_EQ(buffer.at(x, 2).style(), (Style{Color::White, Color::Blue, true})) << x;
  }
  // The next row is drawn with its own cyan first cell and no highlight.
  EXPECT_EQ(buffer.at(0, 3).style(), (Style{Color::Cyan, Color::Reset, false}));
}

struct ScrollCase {
  const char* name;
  std::size_t offset;
  std::optional<std::size_t> selected;
  std::size_t rows;
  std::size_t visible;
  std::size_t want;
};

TEST(Table, OffsetScrollsSoTheSelectionStaysVisible) {
  // Worked values: selected 7 with 3 visible gives 7-3+1=5; selected 42 counts as row 9, giving
  // 9-3+1=7; offset 30 with no selection falls back to 9, the last row.
  const ScrollCase cases[] = {
      {"selection inside the view keeps the offset", 2, 4, 10, 3, 2},
      {"selection below the view scrolls down to it", 0, 7, 10, 3, 5},
      {"selection above the view scrolls up to it", 6, 1, 10, 3, 1},
      {"no selection keeps the offset", 4, std::nullopt, 10, 3, 4},
      {"offset past the rows comes back to the last", 30, std::nullopt, 10, 3, 9},
      {"selection past the rows counts as the last", 0, 42, 10, 3, 7},
      {"no rows: offset 0", 5, 2, 0, 3, 0},
      {"nothing visible keeps a valid offset", 3, 8, 10, 0, 3},
  };
  for (const ScrollCase& c : cases) {
    EXPECT_EQ(scrolled_offset(c.offset, c.selected, c.rows, c.visible), c.want) << c.name;
  }
}

TEST(Table, RenderMovesTheStateOffsetAndShowsTheSelectedRow) {
  const Table table = three_column_table(10);
  Buffer buffer(Rect{0, 0, 12, 4});  // header + 3 rows
  TableState state{.selected = 8};
  Frame frame(buffer);
  frame.render_stateful_widget(table, buffer.area(), state);
  // One header row leaves three for data, so selected 8 gives offset 8-3+1=6.
  EXPECT_EQ(state.offset, 6u);
  EXPECT_EQ(buffer.lines(),
            (Lines{"Sym   Qty   ", "S6    60  x ", "S7    70  x ", "S8    80  x "}));
  EXPECT_EQ(buffer.at(0, 3).bg, Color::Blue);

  state.selected = 0;
  // Clears what the first render drew, so the row checked below comes from the second render
  // alone.
  buffer.reset();
  frame.render_stateful_widget(table, buffer.area(), state);
  EXPECT_EQ(state.offset, 0u);
  EXPECT_EQ(buffer.row_text(1), "S0    0   x ");
}

}  // namespace
}  // namespace quendrix::term
