#pragma once

#include <cstdint>
#include <vector>

#include "term/rect.h"

namespace quendrix::term {

enum class Direction { Vertical, Horizontal };

// A size rule for one region of a split.
struct Constraint {
  enum class Kind { Length, Min, Percentage };
  Kind kind = Kind::Length;
  std::uint16_t value = 0;

  static constexpr Constraint length(std::uint16_t n) { return {Kind::Length, n}; }
  static constexpr Constraint min(std::uint16_t n) { return {Kind::Min, n}; }
  // Percent of the whole split length; values above 100 count as 100.
  static constexpr Constraint percentage(std::uint16_t p) { return {Kind::Percentage, p}; }
  friend constexpr bool operator==(const Constraint&, const Constraint&) = default;
};

// Splits an area into consecutive regions, with no margin and no spacing:
// 1. Length(n) asks for n, Min(n) for n, Percentage(p) for its share of the
//    total, taken from rounded running sums so that 40/60 of 17 is 7 and 10.
// 2. Space left over is shared evenly by the Min regions (earlier ones get
//    the odd cells); without a Min region it stays unused after the last.
// 3. When the asks exceed the total, Min regions give up cells first, then
//    Percentage, then Length regions; within each kind the later regions give
//    up first. Regions never overlap and never leave the area.
std::vector<Rect> split(Rect area, Direction direction, const std::vector<Constraint>& constraints);

// The same rule over a plain length: the sizes of the regions.
std::vector<std::uint32_t> split_sizes(std::uint32_t total,
                                       const std::vector<Constraint>& constraints);

}  // namespace quendrix::term
