/*
 * Draws a table into a buffer. render clips to the buffer, draws the optional block, gets each
 * column's offset and width from columns, then draws the header and the rows from the scroll
 * offset through draw_row. scrolled_offset keeps the selected row in view, and its result is
 * stored back into TableState on every call.
 */
#include "term/table.h"

#include <algorithm>

namespace quendrix::term {
namespace {

void draw_row(Buffer& buffer, const Row& row, Rect line,
              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& columns) {
  buffer.set_style(line, row.style);
  for (std::size_t c = 0; c < columns.size() && c < row.cells.size(); ++c) {
    const auto [offset, width] = columns[c];
    if (width == 0) continue;
    Line cell = row.cells[c];
    // The cell's own style is patched over the row's, so any part the cell leaves unset takes the
    // row's.
    cell.style = row.style.patched(cell.style);
    buffer.set_line(line.left() + offset, line.top(), cell, width);
  }
}

}  // namespace

std::size_t scrolled_offset(std::size_t offset, std::optional<std::size_t> selected,
                            std::size_t row_count, std::size_t visible) {
  if (row_count == 0) return 0;
  offset = std::min(offset, row_count - 1);
  if (!selected || visible == 0) return offset;
  const std::size_t sel = std::min(*selected, row_count - 1);
  if (sel < offset) return sel;
  // When the selected row is below the window it becomes the last visible one: offset 0, selected
  // 5 and visible 3 give 3, so rows 3 to 5 show.
  if (sel >= offset + visible) return sel + 1 - visible;
  return offset;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Table::columns(std::uint32_t width) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  if (widths.empty()) return out;
  const std::uint64_t gaps = std::uint64_t{column_spacing} * (widths.size() - 1);
  // Gaps are counted in 64 bits. When they fill the whole width, the columns get no space at all.
  const auto available = static_cast<std::uint32_t>(gaps >= width ? 0 : width - gaps);
  std::uint64_t x = 0;
  for (std::uint32_t w : split_sizes(available, widths)) {
    // Columns past the right edge are clamped to width zero, and draw_row skips them.
    const std::uint64_t start = std::min<std::uint64_t>(x, width);
    const std::uint64_t end = std::min<std::uint64_t>(x + w, width);
    out.emplace_back(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start));
    x += w + column_spacing;
  }
  return out;
}

void Table::render(Rect target, Buffer& buffer, TableState& state) const {
  Rect area = target.intersection(buffer.area());
  buffer.set_style(area, style);
  if (block) {
    block->render(area, buffer);
    area = block->inner(area);
  }
  if (area.empty()) {
    // Even with no room to draw, the offset is still clamped to the row count.
    state.offset = scrolled_offset(state.offset, state.selected, rows.size(), 0);
    return;
  }
  const auto cols = columns(area.width);
  std::uint32_t y = area.top();
  if (header) {
    draw_row(buffer, *header, area.row(0), cols);
    ++y;
  }
  const std::size_t visible = area.bottom() - y;
  state.offset = scrolled_offset(state.offset, state.selected, rows.size(), visible);
  for (std::size_t i = state.offset; i < rows.size() && y < area.bottom(); ++i, ++y) {
    const Rect line{area.x, static_cast<std::uint16_t>(y), area.width, 1};
    draw_row(buffer, rows[i], line, cols);
    if (state.selected == i) buffer.set_style(line, highlight_style);
  }
}

}  // namespace quendrix::term
