/*
 * Measures how many terminal columns a code point takes and walks UTF-8 text symbol by symbol.
 * SymbolReader first repairs invalid UTF-8. It then yields each code point's bytes with a width
 * from char_width, swapping in a one-column replacement for code points that must not be sent as
 * themselves. display_width sums those widths. The width tables are sorted ranges searched by
 * binary search.
 */
#include "term/symbols.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "text/format_characters.h"
#include "text/utf8.h"

namespace quendrix::term {
namespace {

// The bytes drawn in place of any code point whose width is negative; it is always counted as one
// column.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Both bounds are inclusive.
struct Range {
  char32_t first;
  char32_t last;
};

// Code points drawn with no column of their own. Like kWide, the list must stay sorted by first
// and free of overlaps, because in_ranges binary-searches it.
constexpr std::array kZeroWidth{
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD},   Range{0x0610, 0x061A},
    Range{0x064B, 0x065F}, Range{0x0E31, 0x0E31}, Range{0x0E34, 0x0E3A},   Range{0x0E47, 0x0E4E},
    Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x2060, 0x2064},   Range{0x20D0, 0x20FF},
    Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F}, Range{0xE0100, 0xE01EF},
};

// East Asian Wide and Fullwidth blocks and the emoji that terminals draw two
// columns wide.
constexpr std::array kWide{
    Range{0x1100, 0x115F},   Range{0x231A, 0x231B},   Range{0x2329, 0x232A},
    Range{0x23E9, 0x23EC},   Range{0x23F0, 0x23F0},   Range{0x23F3, 0x23F3},
    Range{0x25FD, 0x25FE},   Range{0x2614, 0x2615},   Range{0x2648, 0x2653},
    Range{0x267F, 0x267F},   Range{0x2693, 0x2693},   Range{0x26A1, 0x26A1},
    Range{0x26AA, 0x26AB},   Range{0x26BD, 0x26BE},   Range{0x26C4, 0x26C5},
    Range{0x26CE, 0x26CE},   Range{0x26D4, 0x26D4},   Range{0x26EA, 0x26EA},
    Range{0x26F2, 0x26F3},   Range{0x26F5, 0x26F5},   Range{0x26FA, 0x26FA},
    Range{0x26FD, 0x26FD},   Range{0x2705, 0x2705},   Range{0x270A, 0x270B},
    Range{0x2728, 0x2728},   Range{0x274C, 0x274C},   Range{0x274E, 0x274E},
    Range{0x2753, 0x2755},   Range{0x2757, 0x2757},   Range{0x2795, 0x2797},
    Range{0x27B0, 0x27B0},   Range{0x27BF, 0x27BF},   Range{0x2B1B, 0x2B1C},
    Range{0x2B50, 0x2B50},   Range{0x2B55, 0x2B55},   Range{0x2E80, 0x303E},
    Range{0x3041, 0x33FF},   Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},
    Range{0xA000, 0xA4CF},   Range{0xA960, 0xA97F},   Range{0xAC00, 0xD7A3},
    Range{0xF900, 0xFAFF},   Range{0xFE10, 0xFE19},   Range{0xFE30, 0xFE6F},
    Range{0xFF00, 0xFF60},   Range{0xFFE0, 0xFFE6},   Range{0x16FE0, 0x16FE4},
    Range{0x17000, 0x18AFF}, Range{0x1B000, 0x1B2FF}, Range{0x1F004, 0x1F004},
    Range{0x1F0CF, 0x1F0CF}, Range{0x1F18E, 0x1F18E}, Range{0x1F191, 0x1F19A},
    Range{0x1F200, 0x1F202}, Range{0x1F210, 0x1F23B}, Range{0x1F240, 0x1F248},
    Range{0x1F250, 0x1F251}, Range{0x1F260, 0x1F265}, Range{0x1F300, 0x1F320},
    Range{0x1F32D, 0x1F335}, Range{0x1F337, 0x1F37C}, Range{0x1F37E, 0x1F393},
    Range{0x1F3A0, 0x1F3CA}, Range{0x1F3CF, 0x1F3D3}, Range{0x1F3E0, 0x1F3F0},
    Range{0x1F3F4, 0x1F3F4}, Range{0x1F3F8, 0x1F43E}, Range{0x1F440, 0x1F440},
    Range{0x1F442, 0x1F4FC}, Range{0x1F4FF, 0x1F53D}, Range{0x1F54B, 0x1F54E},
    Range{0x1F550, 0x1F567}, Range{0x1F57A, 0x1F57A}, Range{0x1F595, 0x1F596},
    Range{0x1F5A4, 0x1F5A4}, Range{0x1F5FB, 0x1F64F}, Range{0x1F680, 0x1F6C5},
    Range{0x1F6CC, 0x1F6CC}, Range{0x1F6D0, 0x1F6D2}, Range{0x1F6D5, 0x1F6D7},
    Range{0x1F6EB, 0x1F6EC}, Range{0x1F6F4, 0x1F6FC}, Range{0x1F7E0, 0x1F7EB},
    Range{0x1F90C, 0x1F93A}, Range{0x1F93C, 0x1F945}, Range{0x1F947, 0x1F9FF},
    Range{0x1FA70, 0x1FAFF}, Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

// upper_bound finds the first range starting after cp, so only the range before it can hold cp.
// For 0x0E35 that is {0x0E34, 0x0E3A}, a hit; for 0x0E32 it is {0x0E31, 0x0E31}, a miss.
template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, char32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t value, const Range& r) { return value < r.first; });
  if (it == ranges.begin()) return false;
  return cp <= std::prev(it)->last;
}

}  // namespace

// Returns -1 for C0 controls, DEL, C1 controls and invisible format characters. Everything else
// below 0x300 is one column without a table lookup. The zero-width table is checked before the
// wide one.
int char_width(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return -1;
  // Sent as themselves they would reorder or hide the cells around them.
  if (text::is_invisible_format_character(cp)) return -1;
  if (cp < 0x300) return 1;
  if (in_ranges(kZeroWidth, cp)) return 0;
  if (in_ranges(kWide, cp)) return 2;
  return 1;
}

// For valid input text_ views the caller's bytes, which must outlive the reader. Otherwise text_
// views the repaired copy held in repaired_.
SymbolReader::SymbolReader(std::string_view utf8) : text_(utf8) {
  if (!text::is_valid_utf8(utf8)) {
    repaired_ = text::to_utf8_lossy(utf8);
    text_ = repaired_;
  }
}

// Each call consumes one code point. The returned Symbol views text_, so it stays valid only while
// the reader and its source do. For example, a tab has width -1 and comes back as the replacement
// with width 1.
bool SymbolReader::next(Symbol& out) {
  if (pos_ >= text_.size()) return false;
  std::size_t len = text::utf8_sequence_length(text_, pos_);
  if (len == 0) len = 1;  // cannot happen after repair; keeps the walk moving
  const std::string_view seq = text_.substr(pos_, len);
  pos_ += len;
  const int width = char_width(text::decode_code_point(seq));
  if (width < 0) {
    out = Symbol{kReplacement, 1};
  } else {
    out = Symbol{seq, width};
  }
  return true;
}

// For example, "a" followed by a combining mark at 0x0301 and the character at 0x4E00 gives 1 + 0
// + 2 = 3. Control characters count one column each, because they are measured as their
// replacement.
std::size_t display_width(std::string_view utf8) {
  SymbolReader reader(utf8);
  Symbol symbol;
  std::size_t total = 0;
  while (reader.next(symbol)) total += static_cast<std::size_t>(symbol.width);
  return total;
}

}  // namespace quendrix::term
