#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "term/block.h"
#include "term/buffer.h"
#include "term/layout.h"
#include "term/text.h"

namespace quendrix::term {

// One table row of height 1: a line per column. The row's style lies under
// its cells' styles.
struct Row {
  std::vector<Line> cells;
  Style style;

  Row() = default;
  Row(std::vector<Line> c, Style s = {}) : cells(std::move(c)), style(s) {}
};

// Which row is selected and the first row shown.
struct TableState {
  std::optional<std::size_t> selected;
  std::size_t offset = 0;

  friend bool operator==(const TableState&, const TableState&) = default;
};

// Rows under an optional header, in columns sized by `widths` over the inner
// width less the gaps between columns. The selected row is drawn with
// `highlight_style` patched over its own styles.
struct Table {
  std::vector<Row> rows;
  std::optional<Row> header;
  std::vector<Constraint> widths;
  std::uint16_t column_spacing = 1;
  std::optional<Block> block;
  Style style;
  Style highlight_style;

  // Moves state.offset so that the selected row is visible, then draws.
  void render(Rect area, Buffer& buffer, TableState& state) const;

  // Column x positions and widths inside an inner area of the given width.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> columns(std::uint32_t width) const;
};

// The offset that keeps `selected` among `visible` rows shown from `offset`,
// with the offset never past the last row.
std::size_t scrolled_offset(std::size_t offset, std::optional<std::size_t> selected,
                            std::size_t row_count, std::size_t visible);

}  // namespace quendrix::term
