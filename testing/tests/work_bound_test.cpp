#include "work_bound.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quendrix::testing {
namespace {

using namespace std::chrono_literals;

// A wait that spends no CPU (a hang) still ends: on the clock, at the hang
// bound and not before.
TEST(WorkBound, AHangEndsOnTheClockAtTheHangBound) {
  const WorkBound hang(25ms);
  EXPECT_FALSE(hang.waits_until([] { return false; }));
  EXPECT_GE(hang.wall_used(), WorkBound::kHangFactor * 25ms) << hang.figures();
  EXPECT_LT(hang.cpu_used(), 25ms) << hang.figures();
}

}  // namespace
}  // namespace quendrix::testing
