/*
 * Tests the writer: json_number_text for doubles, append_json_string for escaping and repairing
 * strings, and append_json_value for whole trees under a depth limit. Several checks read the
 * output back through parse_json, so the written text is shown to be valid JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_parse.h"
#include "json/json_writer.h"

namespace quendrix {
namespace {

struct NumberCase {
  double value;
  const char* text;
};

// Magnitudes from 1e-5 up to below 1e16 are written plain with at least one fractional digit; the
// rest use an exponent, signed + when positive. 0.1 + 0.2 keeps the seventeen significant digits
// it needs to read back exactly.
TEST(JsonNumberText, PlainBetweenOneHundredThousandthAndTenQuadrillion) {
  const NumberCase cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {123.25, "123.25"},
      {12.5, "12.5"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.0, "-2.0"},
      {-1e16, "-1e+16"},
      {1e20, "1e+20"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_number_text(c.value), std::optional<std::string>(c.text)) << c.text;
  }
}

// NaN and infinities have no JSON form, so the result is empty rather than some invented token.
TEST(JsonNumberText, NonFiniteHasNoText) {
  EXPECT_EQ(json_number_text(std::nan("")), std::nullopt);
  EXPECT_EQ(json_number_text(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(json_number_text(-std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(JsonNumberText, EveryTextReadsBackToTheSameValue) {
  // 9.999999999999999e-6 sits just below the plain range, so it tests the exponent path right at
  // the boundary.
  const double values[] = {0.1, 1e-5, 9.999999999999999e-6, 123456789.125, 1e300, 2.5e-300};
  for (double v : values) {
    auto text = json_number_text(v);
    ASSERT_TRUE(text);
    auto parsed = parse_json(*text);
    ASSERT_TRUE(parsed) << *text;
    EXPECT_EQ(parsed->get<double>(), v) << *text;
  }
}

TEST(JsonStringText, EscapesExactlyQuoteBackslashAndControls) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},                  // é stays two bytes
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // non-BMP stays raw too
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Invalid bytes are replaced rather than dropped, so the three bytes of an encoded surrogate
// become three replacements, while valid sequences around them are kept.
TEST(JsonStringText, IllFormedUtf8BecomesReplacementCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},  // truncated at the end
      {"\xE2\x82"
       "x",
       "\"\xEF\xBF\xBD"
       "x\""},  // one replacement per maximal subpart
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
      {"\x80\xC3\xA9", "\"\xEF\xBF\xBD\xC3\xA9\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(parse_json(out)) << "written text must be readable JSON";
  }
}

// Output has no spaces, and keys follow the tree's sorted order (a before z), not input order.
TEST(JsonValueText, CompactWithKeysInTreeOrderAndDepthLimit) {
  auto value = parse_json(R"({"z": [1, -2, 0.5, "s", null], "a": {"b": false}})");
  ASSERT_TRUE(value);
  std::string out;
  ASSERT_TRUE(append_json_value(out, *value, 128));
  EXPECT_EQ(out, R"({"a":{"b":false},"z":[1,-2,0.5,"s",null]})");

  JsonValue nested = JsonValue::array();
  // Three wraps around an empty array make four levels, so a limit of 3 fails and 4 succeeds: the
  // limit counts levels inclusively.
  for (int i = 0; i < 3; ++i) nested = JsonValue::array({nested});
  std::string shallow;
  EXPECT_FALSE(append_json_value(shallow, nested, 3));
  std::string deep_enough;
  EXPECT_TRUE(append_json_value(deep_enough, nested, 4));
  EXPECT_EQ(deep_enough, "[[[[]]]]");
}

TEST(JsonValueText, NonFiniteFloatInABuiltTreeIsNull) {
  std::string out;
  // A built tree can hold NaN, which the parser never produces; the writer puts null in its place.
  ASSERT_TRUE(append_json_value(out, JsonValue::array({std::nan(""), 1.0}), 8));
  EXPECT_EQ(out, "[null,1.0]");
}

}  // namespace
}  // namespace quendrix
