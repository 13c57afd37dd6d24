/*
 * Builds the messages that record and field readers report. A short phrase names the value found
 * and is combined with what was expected, giving texts such as "invalid type: integer `5`,
 * expected a sequence". describe_next_value works on a live reader and consumes the scalar it
 * names, and fail_invalid_type records the final message on that reader.
 */
#include "json/read_error.h"

#include <fmt/format.h>

#include "json/json_writer.h"

namespace quendrix {
namespace {

std::string describe_string(std::string_view text) {
  std::string out = "string ";
  // The text is quoted and escaped as JSON, so control bytes or ill-formed UTF-8 in the found
  // value cannot corrupt the message.
  append_json_string(out, text);
  return out;
}

std::string describe_float(double value) {
  std::string out = "floating point `";
  // NaN and the infinities have no JSON number text, so they are named by hand; value != value is
  // true only for NaN.
  if (!append_json_number(out, value)) out += value != value ? "NaN" : (value < 0 ? "-inf" : "inf");
  out += '`';
  return out;
}

}  // namespace

std::string describe_json_value(const JsonValue& value) {
  using Kind = JsonValue::value_t;
  switch (value.type()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return value.get_ref<const JsonValue::boolean_t&>() ? "boolean `true`" : "boolean `false`";
    case Kind::number_integer:
      return fmt::format("integer `{}`", value.get_ref<const JsonValue::number_integer_t&>());
    case Kind::number_unsigned:
      return fmt::format("integer `{}`", value.get_ref<const JsonValue::number_unsigned_t&>());
    case Kind::number_float:
      return describe_float(value.get_ref<const JsonValue::number_float_t&>());
    case Kind::string:
      return describe_string(value.get_ref<const JsonValue::string_t&>());
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
    case Kind::binary:
      return "bytes";
    case Kind::discarded:
      return "discarded value";
  }
  return "unknown value";
}

std::string describe_json_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      return fmt::format("integer `{}`", number.unsigned_value);
    case JsonNumber::Kind::Signed:
      return fmt::format("integer `{}`", number.signed_value);
    case JsonNumber::Kind::Float:
      return describe_float(number.float_value);
  }
  return "number";
}

std::string describe_next_value(JsonTextReader& reader) {
  using Token = JsonTextReader::Token;
  switch (reader.peek()) {
    case Token::Null:
      // A scalar is read and consumed, so the reader ends up after it. An empty result means the
      // reader failed, and the error it holds is the one to report.
      return reader.read_null() ? "null" : "";
    case Token::Boolean: {
      bool flag = false;
      if (!reader.read_bool(flag)) return "";
      return flag ? "boolean `true`" : "boolean `false`";
    }
    case Token::Number: {
      JsonNumber number;
      return reader.read_number(number) ? describe_json_number(number) : "";
    }
    case Token::String: {
      std::string text;
      return reader.read_string(text) ? describe_string(text) : "";
    }
    case Token::Array:
      // A container is not read. pos_ only moves past its opening bracket so that a failure
      // recorded next at the current offset points at that bracket; no depth is counted.
      reader.set_offset(reader.offset() + 1);
      return "sequence";
    case Token::Object:
      reader.set_offset(reader.offset() + 1);
      return "map";
    case Token::End:
      reader.fail("unexpected end of input");
      return "";
    case Token::Invalid:
      reader.fail_at(reader.offset() + 1, "expected a JSON value");
      return "";
  }
  return "";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string nesting_too_deep() {
  return fmt::format("nesting deeper than {} levels", kMaxJsonDepth);
}

// If describing the value already failed, that error (a malformed number, say) stands instead of
// an invalid-type message. Otherwise the message is placed after a consumed scalar or at a
// container's bracket.
bool fail_invalid_type(JsonTextReader& reader, std::string_view expected) {
  const std::string found = describe_next_value(reader);
  if (reader.failed()) return false;
  return reader.fail(invalid_type(found, expected));
}

}  // namespace quendrix
