#include "app/keys/offset_price.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "text/shortest_number.h"

namespace quendrix {
namespace {

// Digits after the point of the shortest text that reads back as `value`.
int decimals_of(double value) {
  if (value == 0.0 || !std::isfinite(value)) return 0;
  const text::ShortestDigits d = text::shortest_digits(std::fabs(value));
  return std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
}

}  // namespace

double offset_price(double quote, double offset) {
  const double sum = quote + offset;
  if (!std::isfinite(sum)) return sum;
  // Rounded at those decimals the binary sum gives the decimal sum back,
  // wherever a double holds that many decimals at all.
  const std::string rounded =
      fmt::format("{:.{}f}", sum, std::max(decimals_of(quote), decimals_of(offset)));
  double price = sum;
  std::from_chars(rounded.data(), rounded.data() + rounded.size(), price);
  return price;
}

}  // namespace quendrix
