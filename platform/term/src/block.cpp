/*
 * Works out the area inside a block's borders and draws the block. render lays the block's style
 * over the whole area, then the border lines, then the corners, all in border_style. The title
 * goes last, on the top row between the side borders. inner() gives up the top row whenever there
 * is a title, even without a top border, because render puts the title on that row either way.
 */
#include "term/block.h"

namespace quendrix::term {
namespace {

// The box-drawing characters each take one column.
constexpr int kBorderWidth = 1;

}  // namespace

Rect Block::inner(Rect area) const {
  std::uint32_t l = area.left(), t = area.top(), r = area.right(), b = area.bottom();
  // Each shrink first checks the opposite edge, so an area narrower than its borders collapses to
  // zero instead of wrapping the unsigned width. For example, width 1 with both side borders: l
  // reaches r, the right shrink is skipped, and the width is 0.
  if (borders.left && l < r) ++l;
  if (borders.right && r > l) --r;
  if ((borders.top || !title.spans.empty()) && t < b) ++t;
  if (borders.bottom && b > t) --b;
  return Rect{static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(t),
              static_cast<std::uint16_t>(r - l), static_cast<std::uint16_t>(b - t)};
}

void Block::render(Rect target, Buffer& buffer) const {
  const Rect area = target.intersection(buffer.area());
  if (area.empty()) return;
  buffer.set_style(area, style);
  const std::uint32_t l = area.left(), t = area.top();
  // r and b are the last column and row, both inclusive; the early return on an empty area keeps
  // them from underflowing.
  const std::uint32_t r = area.right() - 1, b = area.bottom() - 1;
  if (borders.top) {
    for (std::uint32_t x = l; x <= r; ++x) buffer.set_symbol(x, t, "─", kBorderWidth, border_style);
  }
  if (borders.bottom) {
    for (std::uint32_t x = l; x <= r; ++x) buffer.set_symbol(x, b, "─", kBorderWidth, border_style);
  }
  if (borders.left) {
    for (std::uint32_t y = t; y <= b; ++y) buffer.set_symbol(l, y, "│", kBorderWidth, border_style);
  }
  if (borders.right) {
    for (std::uint32_t y = t; y <= b; ++y) buffer.set_symbol(r, y, "│", kBorderWidth, border_style);
  }
  // Corners come after the straight lines so they overwrite the line characters at the four ends.
  if (borders.top && borders.left) buffer.set_symbol(l, t, "┌", kBorderWidth, border_style);
  if (borders.top && borders.right) buffer.set_symbol(r, t, "┐", kBorderWidth, border_style);
  if (borders.bottom && borders.left) buffer.set_symbol(l, b, "└", kBorderWidth, border_style);
  if (borders.bottom && borders.right) buffer.set_symbol(r, b, "┘", kBorderWidth, border_style);

  if (title.spans.empty()) return;
  const std::uint32_t start = l + (borders.left ? 1 : 0);
  const std::uint32_t end = r + 1 - (borders.right ? 1 : 0);
  if (end <= start) return;
  Line styled = title;
  // The title's own style is patched over border_style, so any part the title leaves unset takes
  // the border's.
  styled.style = border_style.patched(title.style);
  buffer.set_line(start, t, styled, end - start);
}

}  // namespace quendrix::term
