/*
 * Checks the cell buffer and the width rules under it. display_width counts screen columns, and
 * set_string and set_line cut text at a width limit and at the buffer's edge. Wide characters take
 * two cells and are blanked whole when either half is overwritten, while characters that would
 * draw nothing take a visible replacement cell. Style patching, blank and find are checked on
 * small buffers whose rows are read back with row_text.
 */
#include "term/buffer.h"

#include <gtest/gtest.h>

#include "term/symbols.h"

namespace quendrix::term {
namespace {

struct WidthCase {
  const char* name;
  std::string text;
  std::size_t width;
};

TEST(DisplayWidth, CountsColumnsOfWhatTheScreensDraw) {
  // Each case's name states the rule it checks. The expected widths count a replacement as one
  // column and a wide character as two.
  const WidthCase cases[] = {
      {"ascii", "AAPL 187.30", 11},
      {"box drawing", "┌─┐│└┘", 6},
      {"screen symbols", "→—…●▲▼•▌½×·←↑↓│", 15},
      {"cjk is wide", "株式", 4},
      {"emoji is wide", "\xF0\x9F\x98\x80", 2},
      {"combining mark adds nothing", "e\xCC\x81", 1},
      {"control character shows as one replacement", "a\tb", 3},
      {"invalid bytes show as replacements",
       "a\xFF\xFE"
       "b",
       4},
      {"truncated sequence is one replacement", "a\xE2\x82", 2},
      {"bidi and zero-width format characters show as one replacement each",
       "\u2066x\u2069\u061C\u200B\uFEFF", 6},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(display_width(c.text), c.width) << c.name;
  }
}

struct CutCase {
  const char* name;
  std::string text;
  std::uint32_t max_width;
  std::string row;    // the row of a 6-wide buffer afterwards
  std::uint32_t end;  // the column set_string returns
};

TEST(BufferSetString, CutsAtTheLimitAndTheRightEdge) {
  // Every case writes at column 0 of a fresh 6-wide row. The end column counts cells written, so a
  // two-cell character moves it by two and a combining mark by none.
  const CutCase cases[] = {
      {"fits", "abc", 10, "abc   ", 3},
      {"cut at the right edge", "abcdefgh", 100, "abcdef", 6},
      {"cut at max width", "abcdefgh", 4, "abcd  ", 4},
      {"wide char that would straddle the edge is dropped", "abcde株", 100, "abcde ", 5},
      {"wide chars take two cells", "株式", 100, "株式  ", 4},
      {"invalid utf-8 never breaks the row", "a\xC3(z", 100, "a\xEF\xBF\xBD(z  ", 4},
      {"control chars are replaced", "a\x1b[2Jb", 100, "a\xEF\xBF\xBD[2Jb", 6},
      {"a bidi override is replaced where it stands, figures in written order", "\u202E12-34", 100,
       "\uFFFD12-34", 6},
      {"zero-width characters and line separators take a replacement cell each",
       "a\u200Bb\u2028\uFEFF", 100, "a\uFFFDb\uFFFD\uFFFD ", 5},
      {"combining mark joins its base", "e\xCC\x81x", 100, "e\xCC\x81x    ", 2},
      {"marks beyond a cell's 16 bytes are dropped",
       "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81x", 100,
       "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81x    ", 2},
  };
  for (const CutCase& c : cases) {
    Buffer buffer(Rect{0, 0, 6, 1});
    EXPECT_EQ(buffer.set_string(0, 0, c.text, {}, c.max_width), c.end) << c.name;
    EXPECT_EQ(buffer.row_text(0), c.row) << c.name;
  }
}

// Characters that draw nothing (or hide what follows) each take one visible
// cell, so that a symbol with one inside never reads as the symbol without.
TEST(BufferSetString, InvisibleCharactersTakeOneReplacementCellEach) {
  // The buffer is eight cells wide, so each expected row is padded with spaces to eight columns
  // after its replacements.
  const struct {
    const char* name;
    std::string text;
    std::string row;
  } cases[] = {
      {"word joiner in a symbol", "EUR\u2060USD", "EUR\uFFFDUSD "},
      {"invisible operators", "\u2061\u2062\u2063\u2064", "\uFFFD\uFFFD\uFFFD\uFFFD    "},
      {"combining grapheme joiner", "a\u034Fb", "a\uFFFDb     "},
      {"variation selector", "a\uFE0Fb", "a\uFFFDb     "},
      {"Mongolian vowel separator", "a\u180Eb", "a\uFFFDb     "},
      {"deprecated format characters", "\u206A\u206F", "\uFFFD\uFFFD      "},
      {"soft hyphen", "a\u00ADb", "a\uFFFDb     "},
      {"tags, first and last", "a\U000E0000\U000E0001\U000E007Fb", "a\uFFFD\uFFFD\uFFFDb   "},
      {"an ordinary letter stays", "a\u00E9b", "a\u00E9b     "},
  };
  for (const auto& c : cases) {
    Buffer buffer(Rect{0, 0, 8, 1});
    buffer.set_string(0, 0, c.text, {}, 100);
    EXPECT_EQ(buffer.row_text(0), c.row) << c.name;
  }
}

TEST(BufferSetString, WideCharacterOccupiesTwoCells) {
  Buffer buffer(Rect{0, 0, 4, 1});
  buffer.set_string(1, 0, "株", Style{.fg = Color::Red});
  // The character sits in columns 1 and 2. Column 2 is its continuation, with width 0 and no
  // symbol, yet it still carries the style.
  EXPECT_EQ(buffer.at(1, 0).width, 2);
  EXPECT_EQ(buffer.at(2, 0).width, 0);
  EXPECT_EQ(buffer.at(2, 0).symbol, "");
  EXPECT_EQ(buffer.at(2, 0).fg, Color::Red);
}

TEST(BufferSetString, OverwritingHalfOfAWideCharacterBlanksTheOtherHalf) {
  Buffer left(Rect{0, 0, 4, 1});
  left.set_string(0, 0, "株");
  // Writing at column 1 lands on the right half of the wide character at 0, so column 0 is blanked
  // too.
  left.set_string(1, 0, "x");
  EXPECT_EQ(left.row_text(0), " x  ");

  Buffer right(Rect{0, 0, 4, 1});
  right.set_string(1, 0, "株");
  // Here column 1 is the left half, so the right half at column 2 becomes an ordinary one-column
  // blank.
  right.set_string(1, 0, "y");
  EXPECT_EQ(right.row_text(0), " y  ");
  EXPECT_EQ(right.at(2, 0).width, 1);
}

TEST(BufferSetString, OutsideTheAreaWritesNothing) {
  // The area starts at (2, 3), so only rows 3 and 4 and columns 2 to 5 exist. set_string takes
  // absolute positions.
  Buffer buffer(Rect{2, 3, 4, 2});
  // Row 9 and column 0 both lie outside the area, so nothing is written and the start column comes
  // back unchanged.
  EXPECT_EQ(buffer.set_string(2, 9, "abc", {}), 2u);
  EXPECT_EQ(buffer.set_string(0, 3, "abc", {}), 0u);
  EXPECT_EQ(buffer.lines(), (std::vector<std::string>{"    ", "    "}));
  buffer.set_string(4, 4, "abcdef", {});
  EXPECT_EQ(buffer.row_text(4), "  ab");
}

TEST(StylePatch, SetPartsWinAndUnsetPartsKeepWhatIsUnder) {
  const Style under{.fg = Color::Gray, .bg = Color::Blue, .bold = true};
  EXPECT_EQ(under.patched(Style{}), under);
  EXPECT_EQ(under.patched(Style{.fg = Color::Green}),
            (Style{.fg = Color::Green, .bg = Color::Blue, .bold = true}));
  // bold set to false counts as a set part, so it turns off the bold underneath.
  EXPECT_EQ(under.patched(Style{.bold = false}),
            (Style{.fg = Color::Gray, .bg = Color::Blue, .bold = false}));
}

TEST(StylePatch, SpanWithoutStyleKeepsTheCellsColours) {
  Buffer buffer(Rect{0, 0, 8, 1});
  buffer.set_style(Rect{0, 0, 8, 1}, Style{.fg = Color::Gray, .bg = Color::DarkGray});
  buffer.set_line(0, 0, Line{Span{"ab"}, Span{"cd", Style{.fg = Color::Green, .bold = true}}});
  // Cells written by the unstyled span keep the colours set_style gave them. The green span
  // changes only fg and bold, and the cell past the text is left untouched.
  EXPECT_EQ(buffer.at(0, 0).style(), (Style{Color::Gray, Color::DarkGray, false}));
  EXPECT_EQ(buffer.at(2, 0).style(), (Style{Color::Green, Color::DarkGray, true}));
  EXPECT_EQ(buffer.at(5, 0).style(), (Style{Color::Gray, Color::DarkGray, false}));
}

TEST(BufferSetLine, LineStyleLiesUnderSpansAndTheLineIsCut) {
  Buffer buffer(Rect{0, 0, 10, 1});
  const Line line({Span{"12345"}, Span{"6789", Style{.fg = Color::Red}}},
                  Style{.fg = Color::White, .bold = true});
  // max_width 7 cuts the second span after "67", and the returned end column is 7.
  EXPECT_EQ(buffer.set_line(0, 0, line, 7), 7u);
  EXPECT_EQ(buffer.row_text(0), "1234567   ");
  // The line style lies under the first span, and an unset background reads back as Color::Reset.
  EXPECT_EQ(buffer.at(0, 0).style(), (Style{Color::White, Color::Reset, true}));
  // The span's red wins over the line's white, while the line's bold stays.
  EXPECT_EQ(buffer.at(6, 0).style(), (Style{Color::Red, Color::Reset, true}));
  EXPECT_EQ(buffer.at(7, 0).style(), Cell{}.style());
}

TEST(BufferBlank, ResetsCellsAndTheWideCharactersItCuts) {
  Buffer buffer(Rect{0, 0, 6, 1});
  buffer.set_string(0, 0, "株式会", Style{.fg = Color::Red});
  // Columns 1 to 3 cut the first wide character (columns 0-1) and cover the second (2-3). So
  // columns 0 to 3 are blanked, while the third character at 4-5 stays.
  buffer.blank(Rect{1, 0, 3, 1});
  EXPECT_EQ(buffer.row_text(0), "    会");
  EXPECT_EQ(buffer.at(2, 0), Cell{});
}

TEST(BufferFind, AnswersTheColumnOfTheFirstMatch) {
  Buffer buffer(Rect{0, 0, 12, 2});
  buffer.set_string(0, 1, "株 AAPL");
  ASSERT_TRUE(buffer.find("AAPL").has_value());
  // The wide character takes columns 0 and 1 and the space takes column 2, so the match starts at
  // column 3: positions count cells, not bytes.
  EXPECT_EQ(*buffer.find("AAPL"), (Position{3, 1}));
  EXPECT_FALSE(buffer.find("MSFT").has_value());
}

}  // namespace
}  // namespace quendrix::term
