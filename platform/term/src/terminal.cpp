/*
 * Draws one frame per call: it fits the stored frame to the console's size, clearing it when the
 * size is unchanged, lets paint fill it, sends it to the console and hides the cursor. resized
 * reports whether the console's size now differs from the frame's.
 */
#include "term/terminal.h"

namespace quendrix::term {

TermResult<void> Terminal::draw(const std::function<void(Frame&)>& paint) {
  const TermResult<Size> size = console_.size();
  if (!size) return std::unexpected(size.error());
  const Rect area{0, 0, size->width, size->height};
  if (frame_.area() != area) {
    frame_.resize(area);
  } else {
    frame_.reset();
  }
  Frame frame(frame_);
  paint(frame);
  if (auto drawn = console_.draw(frame_); !drawn) return drawn;
  return console_.hide_cursor();
}

TermResult<bool> Terminal::resized() {
  const TermResult<Size> size = console_.size();
  if (!size) return std::unexpected(size.error());
  return frame_.area() != Rect{0, 0, size->width, size->height};
}

}  // namespace quendrix::term
