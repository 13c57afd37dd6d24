/*
 * Checks the text forms used in trace lines: numbers in shortest round-trip form, text either
 * quoted or plain with escapes, and None/Some, list and map wrappers. The table tests stream the
 * expected form as the failure message, so a failing entry names itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "state/debug_value_form.h"

namespace quendrix {
namespace {

// Whole values keep a ".0". Values below 0.0001 (0.00001 gives "1e-5") and values from 1e16 up
// switch to exponent form with no ".0", while 9999999999999998 stays fixed. NaN and the infinities
// are spelled out.
TEST(NumberForm, ShortestRoundTripWithTheFixedAndExponentRanges) {
  const struct {
    double value;
    const char* form;
  } cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-5"},
      {-0.000025, "-2.5e-5"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e300, "1e300"},
      {5e-324, "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_form(c.value), c.form) << c.form;
}

TEST(QuotedTextForm, EscapesQuotesBackslashesAndControls) {
  const struct {
    std::string text;
    const char* form;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("\0\x01\x1b\x7f", 4), R"("\u{0}\u{1}\u{1b}\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},  // a C1 control character
      {"caf\xc3\xa9 \xe2\x80\x94", "\"caf\xc3\xa9 \xe2\x80\x94\""},
      {"bad\xff", "\"bad\xef\xbf\xbd\""},  // never passes broken UTF-8 on
      {"'", R"("'")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_text_form(c.text), c.form) << c.form;
}

TEST(PlainTextForm, KeepsQuotesButEscapesControls) {
  EXPECT_EQ(plain_text_form("BRK\"A\\"), "BRK\"A\\");
  // The newline and ESC are escaped, so a value cannot begin a new line that reads like a separate
  // [state] line, nor send a terminal control sequence.
  EXPECT_EQ(plain_text_form("A1\n[state] forged\x1b[2J"), R"(A1\n[state] forged\u{1b}[2J)");
  EXPECT_EQ(plain_text_form("caf\xc3\xa9"), "caf\xc3\xa9");
}

// Some(...) wraps the quoted form. Map entries follow std::map key order, with each key and value
// quoted.
TEST(OptionalAndCollectionForms, NoneSomeListsAndMaps) {
  EXPECT_EQ(opt_text_form(std::nullopt), "None");
  EXPECT_EQ(opt_text_form("x\"y"), R"(Some("x\"y"))");
  EXPECT_EQ(opt_number_form(std::nullopt), "None");
  EXPECT_EQ(opt_number_form(1.0), "Some(1.0)");
  EXPECT_EQ(flag_form(true), "true");
  EXPECT_EQ(flag_form(false), "false");
  EXPECT_EQ(text_list_form({}), "[]");
  EXPECT_EQ(text_list_form({"A", "b\n"}), R"(["A", "b\n"])");
  EXPECT_EQ(opt_text_map_form(std::nullopt), "None");
  EXPECT_EQ(opt_text_map_form(std::map<std::string, std::string>{}), "Some({})");
  EXPECT_EQ(opt_text_map_form(std::map<std::string, std::string>{{"k", "v"}, {"q\"", "2"}}),
            R"(Some({"k": "v", "q\"": "2"}))");
}

}  // namespace
}  // namespace quendrix
