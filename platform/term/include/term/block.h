#pragma once

#include <cstdint>

#include "term/buffer.h"
#include "term/rect.h"
#include "term/style.h"
#include "term/text.h"

namespace quendrix::term {

struct Borders {
  bool top = false;
  bool bottom = false;
  bool left = false;
  bool right = false;

  static constexpr Borders all() { return {true, true, true, true}; }
  static constexpr Borders none() { return {}; }
  friend constexpr bool operator==(const Borders&, const Borders&) = default;
};

// A box drawn with the single-line characters ┌ ┐ └ ┘ │ ─, an optional title
// in its top row after the corner, and an inner area for the content.
struct Block {
  Borders borders;
  Style border_style;
  // Drawn over the border style: a title without a style of its own shows in
  // the border's colours.
  Line title;
  // Patched over the whole area before the border is drawn.
  Style style;

  static Block bordered() { return Block{Borders::all(), {}, {}, {}}; }
  Block& with_title(Line t) {
    title = std::move(t);
    return *this;
  }
  Block& with_border_style(Style s) {
    border_style = s;
    return *this;
  }
  Block& with_style(Style s) {
    style = s;
    return *this;
  }

  // The area less the borders (and less the top row when only a title is there).
  Rect inner(Rect area) const;
  void render(Rect area, Buffer& buffer) const;
};

}  // namespace quendrix::term
