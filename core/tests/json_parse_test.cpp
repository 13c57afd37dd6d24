/*
 * Tests parse_json on number kinds, string escapes, duplicate keys, malformed input and nesting
 * depth. Failures come back as an error result of kind Json, and its text ends with the line and
 * column where reading stopped.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_parse.h"

namespace quendrix {
namespace {

// A non-negative integer text that fits 64 bits is unsigned and a negative one is signed, -0
// included. A fraction, an exponent or a value beyond 64 bits makes a float.
TEST(ParseJson, NumberKindsFollowTheirText) {
  auto value = parse_json(
      R"([0, -0, 5, -5, 18446744073709551615, 18446744073709551616, 1.0, 1e3, 1E-2, 1e-400])");
  ASSERT_TRUE(value) << value.error().display();
  const auto& a = *value;
  EXPECT_TRUE(a[0].is_number_unsigned());
  EXPECT_TRUE(a[1].is_number_integer() && !a[1].is_number_unsigned());
  EXPECT_TRUE(a[2].is_number_unsigned());
  EXPECT_EQ(a[3].get<std::int64_t>(), -5);
  EXPECT_EQ(a[4].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(a[5].is_number_float());  // beyond 64 bits
  EXPECT_TRUE(a[6].is_number_float());
  EXPECT_TRUE(a[7].is_number_float());
  EXPECT_DOUBLE_EQ(a[8].get<double>(), 0.01);
  // 1e-400 underflows to zero and is accepted, whereas 1e400 overflows and is rejected among the
  // malformed cases below.
  EXPECT_EQ(a[9].get<double>(), 0.0);
}

TEST(ParseJson, StringsDecodeEscapesAndKeepUtf8) {
  auto value = parse_json(R"(["a\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "é"])");
  ASSERT_TRUE(value) << value.error().display();
  EXPECT_EQ((*value)[0], "a\"\\/\b\f\n\r\t");
  EXPECT_EQ((*value)[1], "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ((*value)[2], "\xC3\xA9");
}

// A repeated key does not fail; the later value replaces the earlier one.
TEST(ParseJson, RepeatedKeyKeepsTheLastValue) {
  auto value = parse_json(R"({"status":"WORKING","status":"FILLED"})");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, JsonValue::parse(R"({"status":"FILLED"})"));
}

// Column is the count of characters read on the line up to the failure, so empty input reports
// column 0 and "[1," ends at column 3.
TEST(ParseJson, MalformedTextFailsWithPosition) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "unexpected end of input at line 1 column 0"},
      {"[1,", "unexpected end of input at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"tru", "unexpected end of input at line 1 column 3"},
      {"nul1", "invalid literal at line 1 column 4"},
      {"01", "trailing characters at line 1 column 2"},
      {"-", "unexpected end of input at line 1 column 1"},
      {"1.", "unexpected end of input at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"+1", "expected a JSON value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"{}\n x", "trailing characters at line 2 column 2"},
      {"\"a\tb\"", "control character in string at line 1 column 3"},
      {"\"\\x\"", "invalid escape in string at line 1 column 3"},
      {"\"\\u12g4\"", "invalid unicode escape in string at line 1 column 6"},
      {"\"\\ud800\"", "lone surrogate in string at line 1 column 7"},
      {"\"\\udc00x\"", "lone surrogate in string at line 1 column 7"},
      {"\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"abc", "unexpected end of input at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto result = parse_json(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().kind(), CoreErrorKind::Json);
    EXPECT_EQ(result.error().text(), c.error) << c.text;
  }
}

std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

// Depth counts every open array or object: 128 brackets are allowed, and the 129th fails at column
// 129 before any closing bracket is read.
TEST(ParseJson, NestingIsCappedAt128Levels) {
  EXPECT_TRUE(parse_json(nested_arrays(128)));
  auto too_deep = parse_json(nested_arrays(129));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().text(), "nesting deeper than 128 levels at line 1 column 129");

  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  objects += "1" + std::string(200, '}');
  EXPECT_FALSE(parse_json(objects));
}

TEST(ParseJson, HostileDepthFailsWithoutExhaustingTheStack) {
  // Both must return an error rather than crash; the first text has no closing brackets at all,
  // the second is balanced but 100000 levels deep.
  EXPECT_FALSE(parse_json(std::string(100000, '[')));
  EXPECT_FALSE(parse_json(nested_arrays(100000)));
}

}  // namespace
}  // namespace quendrix
