#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "term/cell_symbol.h"
#include "term/rect.h"
#include "term/style.h"
#include "term/text.h"

namespace quendrix::term {

// One screen cell. A wide character sits in the left one of its two cells;
// the right one has width 0 and an empty symbol. Plain memory: a screen of
// cells is cleared, compared and copied without allocating.
struct Cell {
  CellSymbol symbol{" "};
  std::uint8_t width = 1;
  Color fg = Color::Reset;
  Color bg = Color::Reset;
  bool bold = false;

  // The cell's colours and weight, every part set.
  Style style() const { return Style{fg, bg, bold}; }
  void apply(const Style& style);
  void reset() { *this = Cell{}; }
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(std::is_trivially_copyable_v<Cell>);

struct Position {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A grid of cells covering an area of the screen; coordinates are absolute.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(Rect area);

  const Rect& area() const { return area_; }
  // Blank cells over a new area.
  void resize(Rect area);
  // Every cell blank with the default colours.
  void reset();

  // Throws std::out_of_range outside the area.
  Cell& at(std::uint32_t x, std::uint32_t y);
  const Cell& at(std::uint32_t x, std::uint32_t y) const;
  const std::vector<Cell>& cells() const { return cells_; }

  // Writes text from (x, y) patching `style` over the cells, cut after
  // `max_width` columns and at the right edge of the area. Returns the column
  // after the last cell written.
  std::uint32_t set_string(std::uint32_t x, std::uint32_t y, std::string_view text,
                           const Style& style = {}, std::uint32_t max_width = UINT32_MAX);
  // Writes one character already measured (`width` 1 or 2 columns) at (x, y);
  // nothing when it does not fit inside the area.
  void set_symbol(std::uint32_t x, std::uint32_t y, std::string_view symbol, int width,
                  const Style& style);
  std::uint32_t set_span(std::uint32_t x, std::uint32_t y, const Span& span,
                         std::uint32_t max_width = UINT32_MAX);
  std::uint32_t set_line(std::uint32_t x, std::uint32_t y, const Line& line,
                         std::uint32_t max_width = UINT32_MAX);

  // Every cell of the rectangle blank with the default colours; a wide
  // character cut by its edge is blanked too.
  void blank(Rect rect);

  // Patches a style over every cell of the rectangle (clipped to the area).
  void set_style(Rect rect, const Style& style);

  // Test helpers: a row's symbols joined (cells covered by a wide character
  // add nothing), all rows, and the first place a text appears.
  std::string row_text(std::uint32_t y) const;
  std::vector<std::string> lines() const;
  std::optional<Position> find(std::string_view text) const;

  friend bool operator==(const Buffer& a, const Buffer& b);

 private:
  std::size_t index(std::uint32_t x, std::uint32_t y) const;
  void put(std::uint32_t x, std::uint32_t y, std::string_view symbol, int width,
           const Style& style);

  Rect area_;
  std::vector<Cell> cells_;
};

}  // namespace quendrix::term
