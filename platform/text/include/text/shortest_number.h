#pragma once

#include <string>

namespace quendrix::text {

// The shortest digits that read back as the same double, and the decimal
// exponent of the first: value = d1.d2d3... × 10^exponent. For finite values
// above zero; every number text of ours is laid out from these.
struct ShortestDigits {
  std::string digits;
  int exponent = 0;
};
ShortestDigits shortest_digits(double magnitude);

// Plain notation without an exponent: "0.00125", "1.5", "1200"; with
// `point_zero` a whole number ends in ".0" ("1200.0").
std::string plain_decimal(const ShortestDigits& d, bool point_zero);

// "d" or "d.ddd": the part before the exponent in scientific notation.
std::string scientific_mantissa(const ShortestDigits& d);

}  // namespace quendrix::text
