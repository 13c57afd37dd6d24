/*
 * Tests that format_epoch_millis renders signed milliseconds since the Unix epoch as a UTC
 * timestamp with whole seconds, flooring toward the earlier second, and returns an empty string
 * outside years 0000 to 9999.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "json/epoch_millis.h"

namespace quendrix {
namespace {

TEST(FormatEpochMillis, DropsMillisecondsTowardTheEarlierSecond) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {999, "1970-01-01T00:00:00Z"},
      {86'400'000, "1970-01-02T00:00:00Z"},
      {86'399'999, "1970-01-01T23:59:59Z"},
      {-1000, "1969-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-999, "1969-12-31T23:59:59Z"},
      {-1001, "1969-12-31T23:59:58Z"},
      {951'782'400'000, "2000-02-29T00:00:00Z"},
      {1'700'000'000'123, "2023-11-14T22:13:20Z"},
      {-62'135'596'800'000, "0001-01-01T00:00:00Z"},
      {-62'167'219'200'000, "0000-01-01T00:00:00Z"},
      {253'402'300'799'999, "9999-12-31T23:59:59Z"},
  };
  // Flooring rather than truncation toward zero: -1 and -999 both fall in second -1, and -1001
  // falls in second -2, just as 999 stays in second 0.
  for (const auto& c : cases) EXPECT_EQ(format_epoch_millis(c.ms), c.text) << c.ms;
}

TEST(FormatEpochMillis, OutOfRangeIsEmpty) {
  // Each bound here sits one millisecond past the last value the table above accepts on that side.
  EXPECT_EQ(format_epoch_millis(253'402'300'800'000), "");
  EXPECT_EQ(format_epoch_millis(-62'167'219'200'001), "");
  EXPECT_EQ(format_epoch_millis(std::numeric_limits<std::int64_t>::max()), "");
  EXPECT_EQ(format_epoch_millis(std::numeric_limits<std::int64_t>::min()), "");
}

}  // namespace
}  // namespace quendrix
