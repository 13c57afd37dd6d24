/*
 * Runs each double through shortest_digits and both layouts, so that digits, exponent, the plain
 * form with ".0" and the mantissa are checked together for one value.
 */
#include "text/shortest_number.h"

#include <gtest/gtest.h>

namespace quendrix::text {
namespace {

TEST(ShortestNumber, DigitsExponentAndLayouts) {
  struct Case {
    double value;
    std::string digits;
    int exponent;
    std::string plain;  // with ".0" on whole numbers
    std::string mantissa;
  };
  // 0.1 + 0.2 keeps all 17 digits because fewer would read back as 0.3; 5e-324, the smallest
  // subnormal, needs 323 zeros after the point.
  const Case cases[] = {
      {1.5, "15", 0, "1.5", "1.5"},
      {1200, "12", 3, "1200.0", "1.2"},
      {0.00125, "125", -3, "0.00125", "1.25"},
      {0.1 + 0.2, "30000000000000004", -1, "0.30000000000000004", "3.0000000000000004"},
      {1e21, "1", 21, "1000000000000000000000.0", "1"},
      {5e-324, "5", -324, "0." + std::string(323, '0') + "5", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    const ShortestDigits d = shortest_digits(c.value);
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
    EXPECT_EQ(plain_decimal(d, true), c.plain);
    EXPECT_EQ(scientific_mantissa(d), c.mantissa);
  }
  // Without point_zero, a whole number gets no ".0".
  EXPECT_EQ(plain_decimal(shortest_digits(1200), false), "1200");
}

}  // namespace
}  // namespace quendrix::text
