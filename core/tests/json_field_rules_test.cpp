/*
 * Checks that each field-reading rule gives the same outcome on an already parsed JsonValue
 * (read_field) as on raw JSON text (read_field_text). run_both feeds one text through both paths.
 * It renders a success with the show overloads and a failure as its error text, stripping the
 * position that only the text path appends. runners maps rule names to instantiated runners so the
 * parameterized table kRuleCases can name its rule as a string, and each row's expected string
 * must equal both sides.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>

#include "json/json_parse.h"
#include "json/json_writer.h"
#include "json/record_reader.h"

namespace quendrix {
namespace {

// Strings are quoted so an empty string ('') stays distinct from an absent value (none).
std::string show(const std::string& v) { return "'" + v + "'"; }
std::string show(double v) { return fmt::format("{}", v); }
std::string show(std::int64_t v) { return fmt::format("{}", v); }
std::string show(std::int32_t v) { return fmt::format("{}", v); }
std::string show(bool v) { return v ? "true" : "false"; }
// The 'json ' prefix keeps a JSON value from reading like a plain number or string; the depth
// limit of 200 exceeds every tree in the table.
std::string show(const JsonValue& v) {
  std::string out;
  append_json_value(out, v, 200);
  return "json " + out;
}
template <class T>
std::string show(const std::optional<T>& v) {
  return v ? show(*v) : "none";
}

// The text form appends the position; the failure itself must match the value form.
std::string without_position(const std::string& message) {
  // rfind cuts at the last occurrence, so only the appended suffix goes; a message lacking it is
  // returned whole.
  const auto at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

// Rule is a non-type template parameter, so each rule object gets its own instantiation of this
// runner for the map below.
template <auto Rule>
std::pair<std::string, std::string> run_both(const std::string& text) {
  auto parsed = parse_json(text);
  // A text the parser rejects gives the same marker on both sides and the text form is not tried,
  // so syntax errors are covered by the separate tests at the end.
  if (!parsed) return {"parse failed", "parse failed"};
  // The value form consumes the parsed tree while the text form reads the original text on its
  // own, so any divergence between the two paths shows as a mismatch.
  auto from_value = read_field<Rule>(std::move(*parsed));
  auto from_text = read_field_text<Rule>(text);
  return {from_value ? show(*from_value) : from_value.error().text(),
          from_text ? show(*from_text) : without_position(from_text.error().text())};
}

using Runner = std::function<std::pair<std::string, std::string>(const std::string&)>;

// Built once on first call; at() throws std::out_of_range for a rule name missing here, which
// fails that test row.
const std::map<std::string, Runner>& runners() {
  static const std::map<std::string, Runner> all = {
      {"opt_text", run_both<opt_text>},     {"json_to_opt_text", run_both<json_to_opt_text>},
      {"strict_f64", run_both<strict_f64>}, {"lenient_f64", run_both<lenient_f64>},
      {"opt_i64", run_both<opt_i64>},       {"opt_i32", run_both<opt_i32>},
      {"opt_bool", run_both<opt_bool>},     {"opt_json_value", run_both<opt_json_value>},
  };
  return all;
}

// expected holds the shown value for a success, or the error text without its position for a
// failure.
struct RuleCase {
  std::string rule;
  std::string json;
  std::string expected;
};

class FieldRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FieldRuleTest, ValueAndTextFormsAgree) {
  const RuleCase& c = GetParam();
  const auto [from_value, from_text] = runners().at(c.rule)(c.json);
  EXPECT_EQ(from_value, c.expected) << c.rule << " of " << c.json << " (value form)";
  EXPECT_EQ(from_text, c.expected) << c.rule << " of " << c.json << " (text form)";
}

// Every rule against null, a flag, whole numbers at the edges, floats written
// with a fraction or an exponent, strings, an array and an object.
const RuleCase kRuleCases[] = {
    {"opt_text", "null", "none"},
    {"opt_text", R"("abc")", "'abc'"},
    {"opt_text", R"("")", "''"},
    {"opt_text", "5", "invalid type: integer `5`, expected a string"},
    {"opt_text", "1.5", "invalid type: floating point `1.5`, expected a string"},
    {"opt_text", "true", "invalid type: boolean `true`, expected a string"},
    {"opt_text", "[1]", "invalid type: sequence, expected a string"},
    {"opt_text", R"({"a":1})", "invalid type: map, expected a string"},

    {"json_to_opt_text", "null", "none"},
    {"json_to_opt_text", R"("abc")", "'abc'"},
    {"json_to_opt_text", R"("")", "''"},
    {"json_to_opt_text", "12345", "'12345'"},
    {"json_to_opt_text", "-7", "'-7'"},
    {"json_to_opt_text", "18446744073709551615", "'18446744073709551615'"},
    {"json_to_opt_text", "12.50", "'12.5'"},
    {"json_to_opt_text", "1.0", "'1.0'"},
    {"json_to_opt_text", "1e20", "'1e+20'"},
    {"json_to_opt_text", "false", "'false'"},
    {"json_to_opt_text", "[1, 2]", "'[1,2]'"},
    {"json_to_opt_text", R"({ "b" : [true, null], "a" : "x\"y" })",
     R"('{"a":"x\"y","b":[true,null]}')"},

    {"strict_f64", "null", "none"},
    {"strict_f64", "3", "3"},
    {"strict_f64", "-3", "-3"},
    {"strict_f64", "1.5", "1.5"},
    {"strict_f64", "1e3", "1000"},
    {"strict_f64", "18446744073709551616", "1.8446744073709552e+19"},
    {"strict_f64", R"("1.5")", R"(invalid type: string "1.5", expected f64)"},
    {"strict_f64", "false", "invalid type: boolean `false`, expected f64"},
    {"strict_f64", "[]", "invalid type: sequence, expected f64"},
    {"strict_f64", "{}", "invalid type: map, expected f64"},

    {"lenient_f64", "null", "none"},
    {"lenient_f64", "3", "3"},
    {"lenient_f64", "-2.25", "-2.25"},
    {"lenient_f64", R"("1.5")", "none"},
    {"lenient_f64", "true", "none"},
    {"lenient_f64", "[1.5]", "none"},
    {"lenient_f64", R"({"v":1.5})", "none"},

    {"opt_i64", "null", "none"},
    {"opt_i64", "0", "0"},
    {"opt_i64", "9223372036854775807", "9223372036854775807"},
    {"opt_i64", "-9223372036854775808", "-9223372036854775808"},
    {"opt_i64", "9223372036854775808",
     "invalid value: integer `9223372036854775808`, expected i64"},
    {"opt_i64", "-9223372036854775809",
     "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
    {"opt_i64", "1.0", "invalid type: floating point `1.0`, expected i64"},
    {"opt_i64", "2.0", "invalid type: floating point `2.0`, expected i64"},
    {"opt_i64", "1e3", "invalid type: floating point `1000.0`, expected i64"},
    {"opt_i64", R"("2")", R"(invalid type: string "2", expected i64)"},
    {"opt_i64", "true", "invalid type: boolean `true`, expected i64"},
    {"opt_i64", "[]", "invalid type: sequence, expected i64"},

    {"opt_i32", "null", "none"},
    {"opt_i32", "2147483647", "2147483647"},
    {"opt_i32", "-2147483648", "-2147483648"},
    {"opt_i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
    {"opt_i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
    {"opt_i32", "2.0", "invalid type: floating point `2.0`, expected i32"},
    {"opt_i32", R"("1")", R"(invalid type: string "1", expected i32)"},
    {"opt_i32", "{}", "invalid type: map, expected i32"},

    {"opt_bool", "null", "none"},
    {"opt_bool", "true", "true"},
    {"opt_bool", "false", "false"},
    {"opt_bool", "1", "invalid type: integer `1`, expected a boolean"},
    {"opt_bool", R"("true")", R"(invalid type: string "true", expected a boolean)"},
    {"opt_bool", "[true]", "invalid type: sequence, expected a boolean"},

    {"opt_json_value", "null", "none"},
    {"opt_json_value", "0", "json 0"},
    {"opt_json_value", R"("x")", R"(json "x")"},
    {"opt_json_value", "false", "json false"},
    {"opt_json_value", R"({"price":1.5,"legs":[]})", R"(json {"legs":[],"price":1.5})"},
};

// One test per row. Note the opt_i64 row for -9223372036854775809: it reports a floating point
// because the parser already made that too-small integer a float. json_to_opt_text rewrites
// numbers and trees in the writer's form (12.50 becomes 12.5, object keys come out sorted).
// lenient_f64 gives none wherever strict_f64 gives a type error.
INSTANTIATE_TEST_SUITE_P(AllKinds, FieldRuleTest, ::testing::ValuesIn(kRuleCases));

TEST(FieldRuleText, ErrorsCarryThePosition) {
  auto result = read_field_text<opt_i64>("\n  \"7\"");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), R"(invalid type: string "7", expected i64 at line 2 column 5)");
}

TEST(FieldRuleText, LenientF64StillRejectsMalformedText) {
  // Leniency covers only the JSON type of the value; text that does not parse still fails.
  EXPECT_FALSE(read_field_text<lenient_f64>("[1,"));
  EXPECT_FALSE(read_field_text<json_to_opt_text>("tru"));
}

}  // namespace
}  // namespace quendrix
