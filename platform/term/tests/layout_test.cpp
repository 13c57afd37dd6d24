/*
 * Checks how split_sizes shares a total among constraints and how split turns those sizes into
 * adjacent rectangles.
 */
#include "term/layout.h"

#include <gtest/gtest.h>

namespace quendrix::term {
namespace {

using C = Constraint;

struct SplitCase {
  const char* name;
  std::uint32_t total;
  std::vector<Constraint> constraints;
  std::vector<std::uint32_t> sizes;
};

// Fixed rows of 1, 4, 1 and 1 around one region of at least 6, which makes 13 cells in all.
const std::vector<Constraint> kScreen{C::length(1), C::length(4), C::length(1), C::min(6),
                                      C::length(1)};

TEST(SplitSizes, DistributesByTheRule) {
  // Percentages are rounded on running sums: of 17, 40% gives round(6.8) = 7 and the full 100%
  // gives 17, so the second region gets 10; of 1 they give 0 and 1. When space is short the Min
  // region shrinks first (a total of 10 leaves it 3), and then lengths shrink from the last.
  const SplitCase cases[] = {
      {"screen column, roomy", 50, kScreen, {1, 4, 1, 43, 1}},
      {"screen column, exact", 13, kScreen, {1, 4, 1, 6, 1}},
      {"screen column, short: the Min region gives up first", 10, kScreen, {1, 4, 1, 3, 1}},
      {"screen column, then lengths from the last", 5, kScreen, {1, 4, 0, 0, 0}},
      {"screen column, nothing", 0, kScreen, {0, 0, 0, 0, 0}},
      {"40/60 rounds on running sums", 17, {C::percentage(40), C::percentage(60)}, {7, 10}},
      {"40/60 exact", 20, {C::percentage(40), C::percentage(60)}, {8, 12}},
      {"40/60 of 1", 1, {C::percentage(40), C::percentage(60)}, {0, 1}},
      {"percentages under 100 leave the rest unused",
       100,
       {C::percentage(10), C::percentage(7), C::percentage(73)},
       {10, 7, 73}},
      {"percent above 100 counts as 100", 10, {C::percentage(250)}, {10}},
      {"two Min regions share the surplus, odd cell first", 12, {C::min(1), C::min(2)}, {6, 6}},
      {"percentages shrink before lengths", 10, {C::length(8), C::percentage(50)}, {8, 2}},
      {"lengths only, too many", 5, {C::length(3), C::length(3)}, {3, 2}},
      {"lengths only, room left over", 9, {C::length(3), C::length(3)}, {3, 3}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(split_sizes(c.total, c.constraints), c.sizes) << c.name;
  }
}

TEST(Split, PlacesRegionsOneAfterAnotherInsideTheArea) {
  // A height of 20 gives sizes 1, 4, 1, 13 and 1, stacked from y = 3.
  const auto rows = split(Rect{2, 3, 40, 20}, Direction::Vertical, kScreen);
  const std::vector<Rect> want{
      {2, 3, 40, 1}, {2, 4, 40, 4}, {2, 8, 40, 1}, {2, 9, 40, 13}, {2, 22, 40, 1}};
  EXPECT_EQ(rows, want);

  // A width of 10 at 40/60 gives 4 and 6, starting at x = 5 and x = 9.
  const auto cols =
      split(Rect{5, 1, 10, 2}, Direction::Horizontal, {C::percentage(40), C::percentage(60)});
  EXPECT_EQ(cols, (std::vector<Rect>{{5, 1, 4, 2}, {9, 1, 6, 2}}));
}

}  // namespace
}  // namespace quendrix::term
