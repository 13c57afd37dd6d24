/*
 * Reads a cookie's Expires date without a fixed layout: the text is split at delimiter characters
 * and each token is tried, in turn, as a time, a day of month, a month name and a year, each field
 * taking only the first token that fits it. Two-digit years are widened, every field is
 * range-checked, impossible dates such as 31 February are refused, and the result is clamped
 * between 1970 and 2200 to fit the clock.
 */
#include "http/cookie_date.h"

#include <array>
#include <vector>

#include "text/ascii.h"

namespace quendrix::http {
namespace {

// Digits, ':', letters and bytes above 0x7E are token characters; everything else from tab to '~'
// splits tokens.
bool is_delimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> date_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// Reads min..max digits at `pos`; the token must not go on with a digit.
std::optional<int> digits(std::string_view token, std::size_t& pos, int min, int max) {
  int value = 0;
  int count = 0;
  while (pos < token.size() && is_digit(token[pos]) && count < max) {
    value = value * 10 + (token[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < min || (pos < token.size() && is_digit(token[pos]))) return std::nullopt;
  return value;
}

bool read_time(std::string_view token, int& h, int& m, int& s) {
  std::size_t pos = 0;
  auto hour = digits(token, pos, 1, 2);
  // "8:05:3" reads 8, 5 and 3; characters after the seconds are allowed as long as they are not
  // digits.
  if (!hour || pos >= token.size() || token[pos++] != ':') return false;
  auto minute = digits(token, pos, 1, 2);
  if (!minute || pos >= token.size() || token[pos++] != ':') return false;
  auto second = digits(token, pos, 1, 2);
  if (!second) return false;
  h = *hour;
  m = *minute;
  s = *second;
  return true;
}

std::optional<int> read_number(std::string_view token, int min, int max) {
  std::size_t pos = 0;
  return digits(token, pos, min, max);
}

std::optional<int> read_month(std::string_view token) {
  static constexpr std::array<std::string_view, 12> names = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the first three letters count, so "September" gives 9.
  if (token.size() < 3) return std::nullopt;
  const std::string prefix = text::ascii_lower(token.substr(0, 3));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (prefix == names[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_cookie_date(std::string_view text) {
  std::optional<int> hour, minute, second, day, month, year;
  // For "Wed, 09 Jun 2021 10:18:14 GMT": "Wed" fits nothing, "09" is the day, "Jun" the month,
  // "2021" (day already set, not a month) the year, "10:18:14" the time, and "GMT" nothing.
  for (std::string_view token : date_tokens(text)) {
    int h = 0, m = 0, s = 0;
    if (!hour && read_time(token, h, m, s)) {
      hour = h;
      minute = m;
      second = s;
    } else if (auto d = day ? std::nullopt : read_number(token, 1, 2)) {
      day = d;
    } else if (auto mo = month ? std::nullopt : read_month(token)) {
      month = mo;
    } else if (auto y = year ? std::nullopt : read_number(token, 2, 4)) {
      year = y;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  int y = *year;
  // "99" becomes 1999 and "21" becomes 2021; a three-digit year such as 100 is kept and fails the
  // 1601 check below.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(y),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  // The clock counts nanoseconds: keep far dates inside its range.
  const std::chrono::year_month_day earliest{std::chrono::year(1970), std::chrono::January,
                                             std::chrono::day(1)};
  const std::chrono::year_month_day latest{std::chrono::year(2200), std::chrono::January,
                                           std::chrono::day(1)};
  // A date before 1970 becomes the epoch, which is past, so the cookie counts as expired; one
  // after 2200 becomes midnight of its first day, dropping the time.
  if (date < earliest) return std::chrono::system_clock::time_point{};
  if (date > latest) return std::chrono::sys_days(latest);
  return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second);
}

}  // namespace quendrix::http
