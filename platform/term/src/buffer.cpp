/*
 * A row-major grid of cells over a Rect that widgets write text and styles into. Each symbol write
 * goes through put(), which keeps wide characters whole: a width-2 cell is followed by a width-0
 * continuation, and overwriting either half turns the other into a space. set_string clips text to
 * the buffer and to a width limit, and set_line lays each span's style over the line's. lines(),
 * row_text() and find() read the grid back. Coordinates are absolute, and index() throws
 * std::out_of_range for a cell outside the area.
 */
#include "term/buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "term/symbols.h"

namespace quendrix::term {
namespace {

// Bytes 0x80 and up begin multi-byte UTF-8 and are left to SymbolReader.
bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

void Cell::apply(const Style& style) {
  if (style.fg) fg = *style.fg;
  if (style.bg) bg = *style.bg;
  if (style.bold) bold = *style.bold;
}

Buffer::Buffer(Rect area) { resize(area); }

bool operator==(const Buffer& a, const Buffer& b) {
  // Cells are plain bytes with no padding: compare them as memory.
  static_assert(std::has_unique_object_representations_v<Cell>);
  // The areas are compared first, so buffers of equal size at different origins are unequal.
  if (a.area_ != b.area_ || a.cells_.size() != b.cells_.size()) return false;
  // memcmp must not be given a null pointer even for zero bytes, hence the empty check first.
  return a.cells_.empty() ||
         std::memcmp(a.cells_.data(), b.cells_.data(), a.cells_.size() * sizeof(Cell)) == 0;
}

void Buffer::resize(Rect area) {
  area_ = area;
  cells_.assign(area.area(), Cell{});
}

void Buffer::reset() {
  // One blank row, then plain copies of it: much faster than storing cell by cell.
  const std::size_t width = area_.width;
  // A zero width would make the row step below zero, and the loop would never advance.
  if (cells_.empty() || width == 0) return;
  std::fill_n(cells_.begin(), width, Cell{});
  // Every later row is a copy of row 0. With width 80 and 24 rows, that is one fill of 80 cells
  // and then 23 copies.
  for (std::size_t row = width; row < cells_.size(); row += width) {
    std::memcpy(&cells_[row], cells_.data(), width * sizeof(Cell));
  }
}

std::size_t Buffer::index(std::uint32_t x, std::uint32_t y) const {
  if (!area_.contains(x, y)) throw std::out_of_range("cell outside the buffer");
  // Example: with left 2, top 1 and width 10, cell (5,3) sits at (3-1)*10 + (5-2) = 23.
  return (y - area_.top()) * std::size_t{area_.width} + (x - area_.left());
}

Cell& Buffer::at(std::uint32_t x, std::uint32_t y) { return cells_[index(x, y)]; }
const Cell& Buffer::at(std::uint32_t x, std::uint32_t y) const { return cells_[index(x, y)]; }

void Buffer::put(std::uint32_t x, std::uint32_t y, std::string_view symbol, int width,
                 const Style& style) {
  Cell& cell = at(x, y);
  // Overwriting half of a wide character blanks its other half.
  if (cell.width == 0 && x > area_.left()) {
    Cell& left = at(x - 1, y);
    if (left.width == 2) left.symbol = " ", left.width = 1;
  }
  // Likewise, when a wide character is replaced, its continuation at x+1 becomes a space.
  if (cell.width == 2 && x + 1 < area_.right()) {
    Cell& right = at(x + 1, y);
    if (right.width == 0) right.symbol = " ", right.width = 1;
  }
  cell.symbol.assign(symbol);
  cell.width = static_cast<std::uint8_t>(width);
  cell.apply(style);
  // The caller must have room at x+1, or at() throws; set_symbol and set_string check this
  // beforehand.
  if (width == 2) {
    Cell& right = at(x + 1, y);
    // When the new continuation lands on the left half of another wide character, that character's
    // right half at x+2 is blanked.
    if (right.width == 2 && x + 2 < area_.right()) {
      Cell& beyond = at(x + 2, y);
      if (beyond.width == 0) beyond.symbol = " ", beyond.width = 1;
    }
    right.symbol.clear();
    right.width = 0;
    right.apply(style);
  }
}

std::uint32_t Buffer::set_string(std::uint32_t x, std::uint32_t y, std::string_view text,
                                 const Style& style, std::uint32_t max_width) {
  // A row outside the area or a start left of it writes nothing and returns x unchanged.
  if (y < area_.top() || y >= area_.bottom() || x < area_.left()) return x;
  // 64-bit so that x + max_width cannot wrap. Example: x 5, max_width 4294967295 and right 80 give
  // a limit of 80.
  const std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t{x} + max_width, area_.right());
  std::uint32_t col = x;
  std::optional<std::uint32_t> last;  // where the previous character went
  // Printable ASCII, the bulk of every screen, goes straight into cells; the
  // rest is read character by character.
  std::size_t ascii = 0;
  for (; ascii < text.size() && is_printable_ascii(text[ascii]); ++ascii) {
    if (col + std::uint64_t{1} > limit) return col;
    put(col, y, text.substr(ascii, 1), 1, style);
    last = col++;
  }
  // Text that is all printable ASCII ends here without a SymbolReader.
  if (ascii == text.size()) return col;
  SymbolReader reader(text.substr(ascii));
  Symbol symbol;
  while (reader.next(symbol)) {
    // Zero-width symbols join the previous character's cell and take no column. When no character
    // has been written yet in this call, they are dropped.
    if (symbol.width == 0) {
      if (last) {
        Cell& base = at(*last, y);
        // Combining marks that no longer fit are dropped (ncurses holds a
        // handful of code points per cell).
        (void)base.symbol.append(symbol.text);
      }
      continue;
    }
    // A character that would cross the limit stops the text entirely. Example: one column left and
    // a width-2 symbol, so nothing more is drawn and col is returned.
    if (col + static_cast<std::uint64_t>(symbol.width) > limit) break;
    put(col, y, symbol.text, symbol.width, style);
    last = col;
    col += static_cast<std::uint32_t>(symbol.width);
  }
  return col;
}

void Buffer::set_symbol(std::uint32_t x, std::uint32_t y, std::string_view symbol, int width,
                        const Style& style) {
  // A wide symbol that would run past the right edge is not drawn at all.
  if (!area_.contains(x, y) || x + static_cast<std::uint64_t>(width) > area_.right()) return;
  put(x, y, symbol, width, style);
}

std::uint32_t Buffer::set_span(std::uint32_t x, std::uint32_t y, const Span& span,
                               std::uint32_t max_width) {
  return set_string(x, y, span.content, span.style, max_width);
}

std::uint32_t Buffer::set_line(std::uint32_t x, std::uint32_t y, const Line& line,
                               std::uint32_t max_width) {
  std::uint32_t col = x;
  for (const Span& span : line.spans) {
    // set_string returns the column after its last cell, so used counts columns, not bytes, and
    // each span gets only the width the earlier spans left.
    const std::uint32_t used = col - x;
    if (used >= max_width) break;
    col = set_string(col, y, span.content, line.style.patched(span.style), max_width - used);
  }
  return col;
}

void Buffer::blank(Rect rect) {
  const Rect r = rect.intersection(area_);
  for (std::uint32_t y = r.top(); y < r.bottom(); ++y) {
    for (std::uint32_t x = r.left(); x < r.right(); ++x) at(x, y).reset();
    // Clearing the rect can split wide characters at its edges: a wide character just left of it
    // loses its continuation, and a continuation just right of it loses its base. Both become
    // spaces.
    if (r.left() > area_.left()) {
      Cell& before = at(r.left() - 1, y);
      if (before.width == 2) before.symbol = " ", before.width = 1;
    }
    if (r.right() < area_.right()) {
      Cell& after = at(r.right(), y);
      if (after.width == 0) after.symbol = " ", after.width = 1;
    }
  }
}

void Buffer::set_style(Rect rect, const Style& style) {
  // An empty style would change no cell, so the whole pass is skipped.
  if (style == Style{}) return;
  const Rect r = rect.intersection(area_);
  if (r.empty()) return;
  for (std::uint32_t y = r.top(); y < r.bottom(); ++y) {
    // Rows are contiguous, so a single index() per row is enough and the loop steps by pointer.
    Cell* row = &cells_[index(r.left(), y)];
    for (std::uint32_t i = 0; i < r.width; ++i) row[i].apply(style);
  }
}

std::string Buffer::row_text(std::uint32_t y) const {
  std::string out;
  // Continuation cells hold empty symbols, so each wide character appears once in the text.
  for (std::uint32_t x = area_.left(); x < area_.right(); ++x) out += at(x, y).symbol;
  return out;
}

std::vector<std::string> Buffer::lines() const {
  std::vector<std::string> out;
  for (std::uint32_t y = area_.top(); y < area_.bottom(); ++y) out.push_back(row_text(y));
  return out;
}

std::optional<Position> Buffer::find(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  for (std::uint32_t y = area_.top(); y < area_.bottom(); ++y) {
    // Walk cell by cell so the answer is a column, not a byte offset.
    for (std::uint32_t x = area_.left(); x < area_.right(); ++x) {
      // A match may start only on a character's first cell, never on a continuation.
      if (at(x, y).width == 0) continue;
      std::string joined;
      // Cells are joined only until there are at least as many bytes as text, which is all
      // starts_with needs.
      for (std::uint32_t c = x; c < area_.right() && joined.size() < text.size(); ++c) {
        joined += at(c, y).symbol;
      }
      if (joined.starts_with(text)) {
        return Position{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace quendrix::term
