#pragma once

#include "term/style.h"

namespace quendrix {

// The plain text styles every screen uses.
namespace draw_style {
inline constexpr term::Style kGray{.fg = term::Color::Gray};
inline constexpr term::Style kDark{.fg = term::Color::DarkGray};
inline constexpr term::Style kWhite{.fg = term::Color::White};
inline constexpr term::Style kWhiteBold{.fg = term::Color::White, .bold = true};
}  // namespace draw_style

}  // namespace quendrix
