/*
 * Checks that deadline_after adds a timeout to a steady-clock time point without wrapping: a zero
 * or negative timeout yields the start time, and a sum past the clock's range yields its latest
 * time point.
 */
#include "sync/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace quendrix::sync {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(DeadlineAfter, SaturatesInsteadOfOverflowing) {
  const Clock::time_point now = Clock::now();
  constexpr auto kLongest = std::numeric_limits<milliseconds::rep>::max();
  struct Case {
    const char* name;
    milliseconds timeout;
    Clock::time_point expected;
  };
  // With nanosecond ticks, 9.3e12 ms is 9.3e18 ns, past the roughly 9.22e18 that a signed 64-bit
  // count holds.
  const Case cases[] = {
      {"none", milliseconds(0), now},
      {"negative", milliseconds(-5), now},
      {"ordinary", milliseconds(100), now + milliseconds(100)},
      {"past what nanoseconds hold (9.3e12 ms)", milliseconds(9'300'000'000'000),
       Clock::time_point::max()},
      {"longest", milliseconds(kLongest), Clock::time_point::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deadline_after<Clock>(now, c.timeout), c.expected);
  }
}

}  // namespace
}  // namespace quendrix::sync
