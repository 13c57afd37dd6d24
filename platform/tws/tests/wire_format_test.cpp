/*
 * Checks the low-level wire format. FieldReader consumes one NUL-separated field per call, and its
 * number readers differ in how they treat unset spellings. FieldWriter chains field writes and
 * reports a bad field only at finish. frame prepends a big-endian length.
 */
#include "tws/wire_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace quendrix::tws {
namespace {

using namespace std::string_literals;

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One field text with what optional_number and quantity must each return for it.
struct NumberCase {
  std::string field;
  std::optional<double> optional;  // optional_number(); nullopt = absent
  double quantity;                 // quantity()
};

TEST(WireFormat, NumbersAndTheirUnsetSpellings) {
  // Every spelling of DBL_MAX, including the plain digits and the overflowing 1e400, reads as
  // unset. The decimal-unset integer is a real number to optional_number but 0 to quantity, and
  // 1e-400 underflows to 0.
  const NumberCase cases[] = {
      {"", std::nullopt, 0.0},
      {"1.7976931348623157E308", std::nullopt, 0.0},
      {"1.7976931348623157e+308", std::nullopt, 0.0},
      {"179769313486231570000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000",
       std::nullopt, 0.0},
      {"1e400", std::nullopt, 0.0},
      {"170141183460469231731687303715884105727", 1.7014118346046923e38, 0.0},
      {"Infinity", kInf, kInf},
      {"-Infinity", -kInf, -kInf},
      {"150.25", 150.25, 150.25},
      {"-0.5", -0.5, -0.5},
      {"+3", 3.0, 3.0},
      {"1e3", 1000.0, 1000.0},
      {"2.5E-3", 0.0025, 0.0025},
      {"1e-400", 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The field is written twice because each reader call consumes one field. The same text then
    // goes through optional_number and then quantity.
    const std::string payload = c.field + '\0' + c.field + '\0';
    FieldReader reader(payload);
    const auto optional = reader.optional_number();
    ASSERT_TRUE(optional.has_value());
    EXPECT_EQ(*optional, c.optional);
    const auto quantity = reader.quantity();
    ASSERT_TRUE(quantity.has_value());
    EXPECT_EQ(*quantity, c.quantity);
  }
}

TEST(WireFormat, NumberKeepsDblMaxWhereTheCallerWantsToSeeIt) {
  const auto payload = "1.7976931348623157E308\0nan\0"s;
  FieldReader reader(payload);
  // Unlike optional_number, number() returns DBL_MAX as a value and accepts "nan".
  EXPECT_EQ(reader.number().value(), kMax);
  EXPECT_TRUE(std::isnan(reader.number().value()));
}

TEST(WireFormat, MalformedFieldsAreProtocolErrors) {
  // Whitespace, commas, doubled signs, a bare exponent and hex are all refused rather than partly
  // parsed.
  const std::string bad_numbers[] = {" 1", "1 ", "1,5", "abc", "--1", "+-1", "1e", "0x10"};
  for (const auto& field : bad_numbers) {
    SCOPED_TRACE(field);
    const auto payload = field + '\0';
    FieldReader reader(payload);
    const auto value = reader.number();
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().kind, TwsErrorKind::Protocol);
  }
  // Fractions, letters, trailing spaces and values one past either end of int32 are refused.
  const std::string bad_ints[] = {"1.5", "x", "2147483648", "-2147483649", "1 "};
  for (const auto& field : bad_ints) {
    SCOPED_TRACE(field);
    const auto payload = field + '\0';
    FieldReader reader(payload);
    EXPECT_FALSE(reader.int32().has_value());
  }
}

TEST(WireFormat, IntegersBooleansAndTheEnd) {
  const auto payload =
      "2147483647\0\0-1\0"
      "0\0"
      "1\0"
      "last"s;
  FieldReader reader(payload);
  EXPECT_EQ(reader.int32().value(), 2147483647);
  // The empty second field reads as integer 0.
  EXPECT_EQ(reader.int32().value(), 0);  // empty
  EXPECT_EQ(reader.int64().value(), -1);
  EXPECT_FALSE(reader.boolean().value());
  EXPECT_TRUE(reader.boolean().value());
  EXPECT_EQ(reader.text().value(), "last");  // a last field without its NUL
  EXPECT_TRUE(reader.at_end());
  const auto past_end = reader.text();
  ASSERT_FALSE(past_end.has_value());
  EXPECT_EQ(past_end.error().kind, TwsErrorKind::Protocol);
}

TEST(WireFormat, WriterFieldsAndNumberTexts) {
  FieldWriter w;
  // 100.0 is written as "100" and 0.1 as "0.1", so numbers use their shortest text, with no
  // trailing ".0".
  w.integer(71).integer(-7).boolean(true).boolean(false).number(150.25).number(100.0).number(0.1);
  // An absent optional number and empty() both write an empty field.
  w.optional_number(std::nullopt).text("SMART").empty();
  EXPECT_EQ(std::move(w).finish().value(),
            "71\0-7\0001\0000\000150.25\000100\0000.1\0\0SMART\0\0"s);
}

TEST(WireFormat, WriterRefusesAllButPrintableAsciiAndNonFiniteNumbers) {
  const std::string texts[] = {"AA\0PL"s,   "AAPL\n",  "\x1f",
                               "tab\there", "del\x7f", "Société Générale"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    FieldWriter w;
    // A valid text after the bad one does not clear the error, and finish still reports
    // InvalidArgument.
    w.integer(3).text(text).text("after");
    const auto result = std::move(w).finish();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, TwsErrorKind::InvalidArgument);
  }
  // Infinities and NaN have no wire spelling, so finish fails.
  for (const double value : {kInf, -kInf, std::nan("")}) {
    FieldWriter w;
    w.number(value);
    EXPECT_FALSE(std::move(w).finish().has_value());
  }
  FieldWriter ascii;
  ascii.text(" !AZaz09~");
  EXPECT_TRUE(std::move(ascii).finish().has_value());
}

TEST(WireFormat, FramePrefixesTheBigEndianLength) {
  EXPECT_EQ(frame("abc"),
            "\0\0\0\x03"
            "abc"s);
  // 0x01020304 & 0xFFFF is 0x0304, so 772 bytes give the prefix 00 00 03 04 with the high byte
  // first.
  EXPECT_EQ(frame(std::string(0x01020304 & 0xFFFF, 'x')).substr(0, 4), "\0\0\x03\x04"s);
}

}  // namespace
}  // namespace quendrix::tws
