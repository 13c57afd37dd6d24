#include "app/hotkey_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quendrix {

std::int64_t whole_quantity(double value) {
  using Limits = std::numeric_limits<std::int64_t>;
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (value >= kTwo63) return Limits::max();
  if (value <= -kTwo63) return Limits::min();
  return static_cast<std::int64_t>(value);
}

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed notation of the largest double has 309 digits; the smallest
  // subnormal needs "0." and 324 more.
  std::array<char, 400> buffer;
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace quendrix
