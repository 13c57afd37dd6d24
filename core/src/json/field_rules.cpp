/*
 * Implements the field rules. Each rule reads one JSON field either from a parsed JsonValue or by
 * pulling tokens from a JsonTextReader, and both paths share helpers so they agree on results and
 * messages. The value path reports failure by filling `error` and returning false. The text path
 * reports it through reader.fail or fail_invalid_type and returns that result. A wrong kind gives
 * invalid_type and a right kind out of range gives invalid_value; this choice and null handling
 * are made once in the templates below and reused by each rule.
 */
#include "json/field_rules.h"

#include <charconv>
#include <limits>

#include "json/json_writer.h"
#include "json/read_error.h"

namespace quendrix {
namespace {

using Kind = JsonValue::value_t;

bool is_number(const JsonValue& value) {
  return value.is_number_integer() || value.is_number_float();
}

// Called only on numbers: every kind other than the two integer kinds is read as a float.
double number_as_double(const JsonValue& value) {
  switch (value.type()) {
    case Kind::number_integer:
      return static_cast<double>(value.get_ref<const JsonValue::number_integer_t&>());
    case Kind::number_unsigned:
      return static_cast<double>(value.get_ref<const JsonValue::number_unsigned_t&>());
    default:
      return value.get_ref<const JsonValue::number_float_t&>();
  }
}

double number_as_double(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      return static_cast<double>(number.unsigned_value);
    case JsonNumber::Kind::Signed:
      return static_cast<double>(number.signed_value);
    case JsonNumber::Kind::Float:
      return number.float_value;
  }
  return 0.0;
}

// Always returns false, so a caller can fail with a single return statement.
bool type_error(const JsonValue& value, std::string_view expected, std::string& error) {
  error = invalid_type(describe_json_value(value), expected);
  return false;
}

// Range-checks a whole number into [min, max]; `found` describes it for errors.
template <class Int>
bool integer_in_range(bool negative, std::uint64_t magnitude_or_value, std::int64_t signed_value,
                      Int& out) {
  // Negative numbers come only through signed_value and are checked against Int's minimum; others
  // come only through magnitude_or_value and are checked against its maximum. For Int = int32_t,
  // 2147483648 fails and -2147483648 passes.
  if (negative) {
    if (signed_value < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return false;
    out = static_cast<Int>(signed_value);
    return true;
  }
  if (magnitude_or_value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
    return false;
  }
  out = static_cast<Int>(magnitude_or_value);
  return true;
}

// Null clears `out` and succeeds; integers out of Int's range give invalid_value; floats, strings
// and every other kind give invalid_type, so 5.0 is a type error even though it is whole.
template <class Int>
bool integer_from_value(JsonValue& value, std::optional<Int>& out, std::string& error,
                        std::string_view expected) {
  Int result{};
  switch (value.type()) {
    case Kind::null:
      out.reset();
      return true;
    case Kind::number_unsigned:
      if (!integer_in_range<Int>(false, value.get_ref<JsonValue::number_unsigned_t&>(), 0,
                                 result)) {
        error = invalid_value(describe_json_value(value), expected);
        return false;
      }
      out = result;
      return true;
    case Kind::number_integer: {
      // The signed kind may still hold a non-negative number, which is then checked against the
      // maximum like an unsigned one.
      const auto signed_value = value.get_ref<JsonValue::number_integer_t&>();
      const bool ok =
          signed_value < 0
              ? integer_in_range<Int>(true, 0, signed_value, result)
              : integer_in_range<Int>(false, static_cast<std::uint64_t>(signed_value), 0, result);
      if (!ok) {
        error = invalid_value(describe_json_value(value), expected);
        return false;
      }
      out = result;
      return true;
    }
    default:
      return type_error(value, expected, error);
  }
}

// The text form of integer_from_value: null clears, a non-number or a Float number is a type
// error, and a whole number out of range is a value error, with the same wording as the value
// path.
template <class Int>
bool integer_from_text(JsonTextReader& reader, std::optional<Int>& out, std::string_view expected) {
  using Token = JsonTextReader::Token;
  const Token token = reader.peek();
  if (token == Token::Null) {
    out.reset();
    return reader.read_null();
  }
  if (token != Token::Number) return fail_invalid_type(reader, expected);
  JsonNumber number;
  if (!reader.read_number(number)) return false;
  if (number.kind == JsonNumber::Kind::Float) {
    return reader.fail(invalid_type(describe_json_number(number), expected));
  }
  Int result{};
  const bool negative = number.kind == JsonNumber::Kind::Signed;
  if (!integer_in_range<Int>(negative, number.unsigned_value, number.signed_value, result)) {
    return reader.fail(invalid_value(describe_json_number(number), expected));
  }
  out = result;
  return true;
}

// Nesting deeper than kMaxJsonDepth fails with the nesting_too_deep message instead of producing
// text.
bool compact_text(const JsonValue& value, std::string& out, std::string& error) {
  out.clear();
  if (!append_json_value(out, value, kMaxJsonDepth)) {
    error = nesting_too_deep();
    return false;
  }
  return true;
}

// 24 bytes hold any 64-bit integer in decimal (at most 20 digits and a sign), so to_chars always
// has room and its error code is ignored; floats are written by append_json_number.
void append_number_text(std::string& out, const JsonNumber& number) {
  char buffer[24];
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: {
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number.unsigned_value);
      (void)ec;
      out.append(buffer, end);
      return;
    }
    case JsonNumber::Kind::Signed: {
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number.signed_value);
      (void)ec;
      out.append(buffer, end);
      return;
    }
    case JsonNumber::Kind::Float:
      append_json_number(out, number.float_value);
      return;
  }
}

// Strings are moved out of the parsed value. The first non-string element fails the whole list,
// naming that element's kind, and `out` keeps the elements taken before it.
bool text_list_from_value(JsonValue& value, std::vector<std::string>& out, std::string& error) {
  if (!value.is_array()) return type_error(value, "a sequence", error);
  auto& elements = value.get_ref<JsonValue::array_t&>();
  out.clear();
  out.reserve(elements.size());
  for (JsonValue& element : elements) {
    if (!element.is_string()) return type_error(element, "a string", error);
    out.push_back(std::move(element.get_ref<JsonValue::string_t&>()));
  }
  return true;
}

// next_element sets `more` while an element follows. The loop ends at the array's end or on a
// reader failure, and the final failed() check tells the two apart.
bool text_list_from_text(JsonTextReader& reader, std::vector<std::string>& out) {
  if (reader.peek() != JsonTextReader::Token::Array) return fail_invalid_type(reader, "a sequence");
  if (!reader.begin_array()) return false;
  out.clear();
  bool first = true;
  bool more = false;
  while (reader.next_element(first, more) && more) {
    if (reader.peek() != JsonTextReader::Token::String) {
      return fail_invalid_type(reader, "a string");
    }
    std::string text;
    if (!reader.read_string(text)) return false;
    out.push_back(std::move(text));
  }
  return !reader.failed();
}

// null reads as none, the accepted kind as its value, anything else fails.
template <class T, class Accepts, class Take>
bool scalar_from_value(JsonValue& value, std::optional<T>& out, std::string& error,
                       std::string_view expected, Accepts accepts, Take take) {
  // The accepted kind is tested first, then null; anything else is invalid_type with the rule's
  // expected text.
  if (accepts(value)) {
    out = take(value);
    return true;
  }
  if (value.is_null()) {
    out.reset();
    return true;
  }
  return type_error(value, expected, error);
}

template <class T, class Read>
bool scalar_from_text(JsonTextReader& reader, std::optional<T>& out, JsonTextReader::Token token,
                      std::string_view expected, Read read) {
  const JsonTextReader::Token next = reader.peek();
  if (next == JsonTextReader::Token::Null) {
    out.reset();
    return reader.read_null();
  }
  if (next != token) return fail_invalid_type(reader, expected);
  // emplace engages `out` before reading, so `read` fills the optional in place.
  return read(out.emplace());
}

// Any number kind is accepted and widened to double, so 7 reads as 7.0.
bool read_double(JsonTextReader& reader, double& out) {
  JsonNumber number;
  if (!reader.read_number(number)) return false;
  out = number_as_double(number);
  return true;
}

}  // namespace

bool OptTextRule::operator()(JsonValue& value, Value& out, std::string& error) const {
  return scalar_from_value(
      value, out, error, "a string", [](const JsonValue& v) { return v.is_string(); },
      [](JsonValue& v) { return std::move(v.get_ref<JsonValue::string_t&>()); });
}

bool OptTextRule::operator()(JsonTextReader& reader, Value& out) const {
  return scalar_from_text(reader, out, JsonTextReader::Token::String, "a string",
                          [&](std::string& text) { return reader.read_string(text); });
}

bool JsonToOptTextRule::operator()(JsonValue& value, Value& out, std::string& error) const {
  // Strings keep their content without quotes, null is absent, and every other value becomes
  // compact JSON text: true becomes "true".
  if (value.is_string()) {
    out = std::move(value.get_ref<JsonValue::string_t&>());
    return true;
  }
  if (value.is_null()) {
    out.reset();
    return true;
  }
  return compact_text(value, out.emplace(), error);
}

bool JsonToOptTextRule::operator()(JsonTextReader& reader, Value& out) const {
  using Token = JsonTextReader::Token;
  // Booleans and numbers are written directly from their tokens. Only arrays and objects are
  // parsed into a value first and then written as compact text, which fails the reader when
  // nesting is too deep.
  switch (reader.peek()) {
    case Token::Null:
      out.reset();
      return reader.read_null();
    case Token::String:
      return reader.read_string(out.emplace());
    case Token::Boolean: {
      bool flag = false;
      if (!reader.read_bool(flag)) return false;
      out = flag ? "true" : "false";
      return true;
    }
    case Token::Number: {
      JsonNumber number;
      if (!reader.read_number(number)) return false;
      append_number_text(out.emplace(), number);
      return true;
    }
    default: {
      JsonValue value;
      if (!reader.read_value(value)) return false;
      std::string error;
      if (!compact_text(value, out.emplace(), error)) return reader.fail(error);
      return true;
    }
  }
}

bool StrictF64Rule::operator()(JsonValue& value, Value& out, std::string& error) const {
  return scalar_from_value(
      value, out, error, "f64", [](const JsonValue& v) { return is_number(v); },
      [](const JsonValue& v) { return number_as_double(v); });
}

bool StrictF64Rule::operator()(JsonTextReader& reader, Value& out) const {
  return scalar_from_text(reader, out, JsonTextReader::Token::Number, "f64",
                          [&](double& number) { return read_double(reader, number); });
}

// Never fails: non-numbers, null included, read as absent and `error` is left untouched.
bool LenientF64Rule::operator()(JsonValue& value, Value& out, std::string&) const {
  if (is_number(value)) {
    out = number_as_double(value);
  } else {
    out.reset();
  }
  return true;
}

bool LenientF64Rule::operator()(JsonTextReader& reader, Value& out) const {
  // A non-number is skipped whole, so the reader ends up after the field just as a successful read
  // would leave it.
  if (reader.peek() == JsonTextReader::Token::Number) return read_double(reader, out.emplace());
  out.reset();
  return reader.skip_value();
}

bool OptI64Rule::operator()(JsonValue& value, Value& out, std::string& error) const {
  return integer_from_value(value, out, error, "i64");
}

bool OptI64Rule::operator()(JsonTextReader& reader, Value& out) const {
  return integer_from_text(reader, out, "i64");
}

bool OptI32Rule::operator()(JsonValue& value, Value& out, std::string& error) const {
  return integer_from_value(value, out, error, "i32");
}

bool OptI32Rule::operator()(JsonTextReader& reader, Value& out) const {
  return integer_from_text(reader, out, "i32");
}

bool OptBoolRule::operator()(JsonValue& value, Value& out, std::string& error) const {
  return scalar_from_value(
      value, out, error, "a boolean", [](const JsonValue& v) { return v.is_boolean(); },
      [](const JsonValue& v) { return v.get_ref<const JsonValue::boolean_t&>(); });
}

bool OptBoolRule::operator()(JsonTextReader& reader, Value& out) const {
  return scalar_from_text(reader, out, JsonTextReader::Token::Boolean, "a boolean",
                          [&](bool& flag) { return reader.read_bool(flag); });
}

// Null becomes absent; any other value is moved into `out` rather than copied.
bool OptJsonValueRule::operator()(JsonValue& value, Value& out, std::string&) const {
  if (value.is_null()) {
    out.reset();
  } else {
    out = std::move(value);
  }
  return true;
}

bool OptJsonValueRule::operator()(JsonTextReader& reader, Value& out) const {
  JsonValue value;
  if (!reader.read_value(value)) return false;
  if (value.is_null()) {
    out.reset();
  } else {
    out = std::move(value);
  }
  return true;
}

bool JsonValueRule::operator()(JsonValue& value, Value& out, std::string&) const {
  out = std::move(value);
  return true;
}

bool JsonValueRule::operator()(JsonTextReader& reader, Value& out) const {
  return reader.read_value(out);
}

bool TextListRule::operator()(JsonValue& value, Value& out, std::string& error) const {
  return text_list_from_value(value, out, error);
}

bool TextListRule::operator()(JsonTextReader& reader, Value& out) const {
  return text_list_from_text(reader, out);
}

bool OptTextListRule::operator()(JsonValue& value, Value& out, std::string& error) const {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  return text_list_from_value(value, out.emplace(), error);
}

bool OptTextListRule::operator()(JsonTextReader& reader, Value& out) const {
  if (reader.peek() == JsonTextReader::Token::Null) {
    out.reset();
    return reader.read_null();
  }
  return text_list_from_text(reader, out.emplace());
}

// Every member must be a string, and insert_or_assign keeps the last value of a repeated key. A
// non-string member fails, and `out` stays engaged with the members taken before it.
bool TextMapRule::operator()(JsonValue& value, Value& out, std::string& error) const {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_object()) return type_error(value, "a map", error);
  auto& map = out.emplace();
  for (auto& [key, member] : value.get_ref<JsonValue::object_t&>()) {
    if (!member.is_string()) return type_error(member, "a string", error);
    map.insert_or_assign(key, std::move(member.get_ref<JsonValue::string_t&>()));
  }
  return true;
}

bool TextMapRule::operator()(JsonTextReader& reader, Value& out) const {
  using Token = JsonTextReader::Token;
  const Token token = reader.peek();
  if (token == Token::Null) {
    out.reset();
    return reader.read_null();
  }
  if (token != Token::Object) return fail_invalid_type(reader, "a map");
  if (!reader.begin_object()) return false;
  auto& map = out.emplace();
  bool first = true;
  bool more = false;
  std::string_view key;
  std::string scratch;
  while (reader.next_key(first, more, key, scratch) && more) {
    // The value's type is checked before the key is copied, so a non-string member fails without
    // being read.
    if (reader.peek() != Token::String) return fail_invalid_type(reader, "a string");
    std::string text;
    const std::string name(key);  // `key` may point into the scratch buffer
    if (!reader.read_string(text)) return false;
    map.insert_or_assign(name, std::move(text));
  }
  return !reader.failed();
}

}  // namespace quendrix
