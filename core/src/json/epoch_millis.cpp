/*
 * Formats epoch milliseconds as a UTC timestamp. Flooring division splits the instant into whole
 * days and seconds of the day, and the day count is then turned into a civil date.
 */
#include "json/epoch_millis.h"

#include <fmt/format.h>

namespace quendrix {
namespace {

// Division rounding toward negative infinity: floor_div(-1, 1000) gives -1 where plain division
// gives 0, so instants before 1970 fall into the earlier second and day.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b < 0) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day ends the year. An era of 400 years has 146097
  // days, and subtracting 719468 makes 1970-01-01 come out as day 0.
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

constexpr CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kFirstSecond = days_from_civil(0, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kLastSecond = days_from_civil(9999, 12, 31) * kSecondsPerDay + 86399;

}  // namespace

std::string format_epoch_millis(std::int64_t ms) {
  const std::int64_t seconds = floor_div(ms, 1000);
  // These bounds keep every formatted year within four digits.
  if (seconds < kFirstSecond || seconds > kLastSecond) return {};
  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  // in_day always lies in [0, 86399]: ms = -1 gives seconds -1, days -1 and in_day 86399, which
  // formats as 1969-12-31T23:59:59Z.
  const std::int64_t in_day = seconds - days * kSecondsPerDay;
  const CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month, date.day,
                     in_day / 3600, in_day / 60 % 60, in_day % 60);
}

}  // namespace quendrix
