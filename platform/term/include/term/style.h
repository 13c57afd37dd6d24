#pragma once

#include <optional>

namespace quendrix::term {

// The terminal's 16-colour palette plus Reset, the terminal's own default.
// The enumerators 1..16 are palette index + 1.
enum class Color : unsigned char {
  Reset = 0,
  Black,
  Red,
  Green,
  Yellow,
  Blue,
  Magenta,
  Cyan,
  Gray,      // palette 7, the normal light gray
  DarkGray,  // palette 8
  LightRed,
  LightGreen,
  LightYellow,
  LightBlue,
  LightMagenta,
  LightCyan,
  White,  // palette 15, bright white
};

// Palette index 0..15, or -1 for the terminal's default colour.
constexpr int palette_index(Color color) { return static_cast<int>(color) - 1; }

const char* color_name(Color color);

// A style names only what it sets; applied over a cell it changes those parts
// and leaves the rest as they were.
struct Style {
  std::optional<Color> fg = std::nullopt;
  std::optional<Color> bg = std::nullopt;
  std::optional<bool> bold = std::nullopt;

  // This style with every part that `over` sets replaced by it.
  constexpr Style patched(const Style& over) const {
    return Style{over.fg ? over.fg : fg, over.bg ? over.bg : bg, over.bold ? over.bold : bold};
  }

  friend constexpr bool operator==(const Style&, const Style&) = default;
};

}  // namespace quendrix::term
