/*
 * Splits a length among constraints, then an area into adjacent rectangles. split_sizes takes each
 * constraint's request. It then either cuts the overflow or hands the leftover to Min constraints.
 * split lays the resulting sizes end to end along one axis.
 */
#include "term/layout.h"

#include <algorithm>

namespace quendrix::term {
namespace {

using Kind = Constraint::Kind;

// Percentages are measured on a running sum, with each value clamped to 100, and a slot gets the
// gap between consecutive rounded edges, so rounding error never builds up. For example, total 10
// with two 33% slots gives edges 3 and 7, so sizes 3 and 4. Every other kind requests its value
// unchanged.
std::vector<std::uint32_t> requested(std::uint32_t total, const std::vector<Constraint>& cs) {
  std::vector<std::uint32_t> sizes(cs.size(), 0);
  std::uint64_t percent_sum = 0;
  std::uint64_t edge = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (cs[i].kind == Kind::Percentage) {
      percent_sum += std::min<std::uint16_t>(cs[i].value, 100);
      const std::uint64_t next = (std::uint64_t{total} * percent_sum + 50) / 100;
      sizes[i] = static_cast<std::uint32_t>(next - edge);
      edge = next;
    } else {
      sizes[i] = cs[i].value;
    }
  }
  return sizes;
}

// Removes the excess from Min slots first, then Percentage, then Length, walking each pass from
// the last slot backwards and never cutting below zero. Slots of any other kind keep their size.
void give_up(std::vector<std::uint32_t>& sizes, const std::vector<Constraint>& cs,
             std::uint64_t excess) {
  for (Kind kind : {Kind::Min, Kind::Percentage, Kind::Length}) {
    for (std::size_t i = cs.size(); i-- > 0 && excess > 0;) {
      if (cs[i].kind != kind) continue;
      const std::uint32_t cut =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(sizes[i], excess));
      sizes[i] -= cut;
      excess -= cut;
    }
  }
}

// Spreads the leftover evenly over Min slots, and the first surplus % mins of them get one extra:
// 7 over three gives 3, 2, 2. With no Min slot the leftover stays unused.
void share_surplus(std::vector<std::uint32_t>& sizes, const std::vector<Constraint>& cs,
                   std::uint32_t surplus) {
  const auto mins = static_cast<std::uint32_t>(
      std::count_if(cs.begin(), cs.end(), [](const Constraint& c) { return c.kind == Kind::Min; }));
  if (mins == 0) return;
  std::uint32_t odd = surplus % mins;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (cs[i].kind != Kind::Min) continue;
    sizes[i] += surplus / mins + (odd > 0 ? 1 : 0);
    if (odd > 0) --odd;
  }
}

}  // namespace

std::vector<std::uint32_t> split_sizes(std::uint32_t total, const std::vector<Constraint>& cs) {
  std::vector<std::uint32_t> sizes = requested(total, cs);
  // Summed in 64 bits so that many large requests cannot wrap; total - asked then fits in 32 bits.
  std::uint64_t asked = 0;
  for (std::uint32_t s : sizes) asked += s;
  if (asked > total) {
    give_up(sizes, cs, asked - total);
  } else {
    share_surplus(sizes, cs, static_cast<std::uint32_t>(total - asked));
  }
  return sizes;
}

std::vector<Rect> split(Rect area, Direction direction, const std::vector<Constraint>& cs) {
  const bool vertical = direction == Direction::Vertical;
  const std::vector<std::uint32_t> sizes = split_sizes(vertical ? area.height : area.width, cs);
  std::vector<Rect> out;
  out.reserve(sizes.size());
  std::uint32_t offset = 0;
  // Each rectangle keeps the area's extent across the axis and starts where the previous one
  // ended.
  for (std::uint32_t size : sizes) {
    Rect r = area;
    if (vertical) {
      r.y = static_cast<std::uint16_t>(area.y + offset);
      r.height = static_cast<std::uint16_t>(size);
    } else {
      r.x = static_cast<std::uint16_t>(area.x + offset);
      r.width = static_cast<std::uint16_t>(size);
    }
    out.push_back(r);
    offset += size;
  }
  return out;
}

}  // namespace quendrix::term
