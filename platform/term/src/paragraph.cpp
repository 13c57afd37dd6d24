/*
 * Draws widgets into a Buffer. Paragraph styles its clipped area, draws its optional block and
 * writes one line per row inside it. Clear blanks its target.
 */
#include "term/paragraph.h"

namespace quendrix::term {

void Paragraph::render(Rect target, Buffer& buffer) const {
  Rect area = target.intersection(buffer.area());
  if (area.empty()) return;
  buffer.set_style(area, style);
  if (block) {
    block->render(area, buffer);
    area = block->inner(area);
  }
  // Lines beyond the inner height are dropped, and each line is cut to the inner width.
  for (std::size_t i = 0; i < lines.size() && i < area.height; ++i) {
    buffer.set_line(area.x, area.y + static_cast<std::uint32_t>(i), lines[i], area.width);
  }
}

void Clear::render(Rect target, Buffer& buffer) const { buffer.blank(target); }

}  // namespace quendrix::term
