#pragma once

#include <optional>
#include <vector>

#include "term/block.h"
#include "term/buffer.h"
#include "term/text.h"

namespace quendrix::term {

// Lines drawn top to bottom from the area's top-left corner, each cut at the
// right edge (no wrapping); lines below the area are dropped.
struct Paragraph {
  std::vector<Line> lines;
  Style style;  // patched over the whole area first
  std::optional<Block> block;

  Paragraph() = default;
  Paragraph(std::vector<Line> l) : lines(std::move(l)) {}
  Paragraph(Line line) { lines.push_back(std::move(line)); }
  Paragraph& with_block(Block b) {
    block = std::move(b);
    return *this;
  }
  Paragraph& with_style(Style s) {
    style = s;
    return *this;
  }

  void render(Rect area, Buffer& buffer) const;
};

// Blanks every cell of the area with the default colours: put under a dialog
// so nothing of the screen shows through.
struct Clear {
  void render(Rect area, Buffer& buffer) const;
};

}  // namespace quendrix::term
