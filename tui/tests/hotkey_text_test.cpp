/*
 * Checks two ways a double becomes text. shortest_decimal writes the fewest digits that read back
 * to the same value and never uses an exponent, however long the result; number_text keeps that
 * plain form until it grows long, then uses the shortest exponent form.
 */
#include "app/keys/hotkey_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quendrix {
namespace {

TEST(ShortestDecimal, PlainDigitsThatReadBack) {
  const struct {
    double value;
    std::string expected;
  } cases[] = {
      {1.0, "1"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1.1 + 0.05, "1.1500000000000001"},
      {1e16, "10000000000000000"},
      {1e-5, "0.00001"},
      {-3.25, "-3.25"},
      {-0.0, "-0"},
      {NAN, "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.expected) << c.expected;

  // The largest magnitudes and the smallest denormal give the longest plain forms, and each must
  // still parse back to exactly the same double.
  for (const double extreme :
       {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min()}) {
    const std::string text = shortest_decimal(extreme);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(result.ec, std::errc()) << text;
    EXPECT_EQ(back, extreme) << text;
  }
}

// A status line has no room for the 309 digits of 1e308.
TEST(NumberText, PlainUntilLongThenTheShortestExponentForm) {
  const struct {
    double value;
    std::string expected;
  } cases[] = {
      {2331.1, "2331.1"},   {9007199254740991.0, "9007199254740991"},
      {0.00001, "0.00001"}, {1.5e23, "150000000000000000000000"},
      {1e25, "1e+25"},      {1e308, "1e+308"},
      {-1e308, "-1e+308"},  {1e-300, "1e-300"},
      {NAN, "NaN"},         {-INFINITY, "-inf"},
  };
  // From the cases, 1.5e23 still comes out in plain digits while 1e25 switches to the exponent
  // form.
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace quendrix
