/*
 * Checks that parse_double accepts only texts that are wholly one number: a sign, digits on either
 * side of the point, an exponent, or an infinity word. Spaces, separators, doubled signs, hex, a
 * cut exponent, a NaN payload and out-of-range values give nullopt.
 */
#include "text/decimal.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quendrix::text {
namespace {

TEST(ParseDouble, ReadsOnlyWholeNumberTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"-1", -1.0},
      {"1e3", 1000.0},
      {"+2.5", 2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1,000", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"Individual", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_double(c.text), c.value) << c.text;
  // NaN is checked apart from the table because NaN never compares equal, so EXPECT_EQ on it could
  // never pass.
  ASSERT_TRUE(parse_double("NaN").has_value());
  EXPECT_TRUE(std::isnan(*parse_double("NaN")));
}

}  // namespace
}  // namespace quendrix::text
