/*
 * Writes doubles for hotkey texts: named special values, else the shortest plain decimal, else
 * fmt's shorter form.
 */
#include "app/keys/hotkey_text.h"

#include <cmath>

#include <fmt/format.h>

#include "text/shortest_number.h"

namespace quendrix {

std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Zero is handled before the digit routines and keeps its sign: -0.0 reads "-0".
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  const std::string sign = std::signbit(value) ? "-" : "";
  return sign + text::plain_decimal(text::shortest_digits(std::fabs(value)), false);
}

std::string number_text(double value) {
  std::string plain = shortest_decimal(value);
  // Example: 1e308 runs past 24 characters and becomes "1e+308".
  if (plain.size() <= kLongestPlainNumber) return plain;
  return fmt::format("{}", value);
}

}  // namespace quendrix
