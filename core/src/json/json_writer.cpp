/*
 * Turns numbers, strings and value trees into compact JSON text appended to a caller's string.
 * append_json_value walks a tree recursively. It hands floats to append_json_number, and strings
 * and object keys to append_json_string, which copies runs of bytes untouched and breaks them only
 * for escapes or ill-formed UTF-8.
 */
#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "text/shortest_number.h"
#include "text/utf8.h"

namespace quendrix {
namespace {

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case 0x08:
      out += "\\b";
      return;
    case 0x09:
      out += "\\t";
      return;
    case 0x0A:
      out += "\\n";
      return;
    case 0x0C:
      out += "\\f";
      return;
    case 0x0D:
      out += "\\r";
      return;
    default:
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
  }
}

bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

}  // namespace

bool append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  // Zero keeps its sign and a fractional part, so -0.0 is written as "-0.0" and not as "0".
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return true;
  }
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  const text::ShortestDigits digits = text::shortest_digits(magnitude);
  // The sign is written separately and the digits come from the magnitude. 0.00001 falls in the
  // plain range, while 0.000001 and 1e16 take the exponent form.
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    out += text::plain_decimal(digits, true);
  } else {
    out += text::scientific_mantissa(digits);
    out += digits.exponent < 0 ? "e-" : "e+";
    out += std::to_string(digits.exponent < 0 ? -digits.exponent : digits.exponent);
  }
  return true;
}

std::optional<std::string> json_number_text(double value) {
  std::string out;
  if (!append_json_number(out, value)) return std::nullopt;
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // ASCII bytes are copied in runs, with run_start the first byte not yet appended. A string
    // without escapes or bad bytes is therefore appended in one piece after the loop.
    if (byte < 0x80) {
      if (needs_escape(byte)) {
        out.append(text.substr(run_start, i - run_start));
        append_escape(out, byte);
        run_start = i + 1;
      }
      ++i;
      continue;
    }
    const std::size_t length = text::utf8_sequence_length(text, i);
    if (length == 0) {
      // The ill-formed run ends where a well-formed sequence starts.
      std::size_t run_end = i + 1;
      // Every following byte of 0x80 or above that also starts no valid sequence joins the run, so
      // one to_utf8_lossy call converts it; an ASCII byte or a valid sequence ends the run.
      while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) >= 0x80 &&
             text::utf8_sequence_length(text, run_end) == 0) {
        ++run_end;
      }
      out.append(text.substr(run_start, i - run_start));
      out += text::to_utf8_lossy(text.substr(i, run_end - i));
      i = run_end;
      run_start = i;
      continue;
    }
    i += length;
  }
  out.append(text.substr(run_start));
  out += '"';
}

bool append_json_value(std::string& out, const JsonValue& value, int max_depth) {
  using Kind = JsonValue::value_t;
  switch (value.type()) {
    case Kind::null:
    // Discarded and binary values have no JSON text here, so they are written as null.
    case Kind::discarded:
    case Kind::binary:
      out += "null";
      return true;
    case Kind::boolean:
      out += value.get_ref<const JsonValue::boolean_t&>() ? "true" : "false";
      return true;
    case Kind::number_integer: {
      // 24 bytes exceed the longest 64-bit integer text (20 characters, sign included), so
      // to_chars cannot run out of room and its error code is not needed.
      char buffer[24];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer,
                                     value.get_ref<const JsonValue::number_integer_t&>());
      (void)ec;
      out.append(buffer, end);
      return true;
    }
    case Kind::number_unsigned: {
      char buffer[24];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer,
                                     value.get_ref<const JsonValue::number_unsigned_t&>());
      (void)ec;
      out.append(buffer, end);
      return true;
    }
    case Kind::number_float:
      // A tree built in code may hold a non-finite float; it has no number text.
      if (!append_json_number(out, value.get_ref<const JsonValue::number_float_t&>())) {
        out += "null";
      }
      return true;
    case Kind::string:
      append_json_string(out, value.get_ref<const JsonValue::string_t&>());
      return true;
    case Kind::array: {
      // Depth is charged only by containers: each array or object needs max_depth of at least 1
      // and passes one less to its items. With max_depth 1, [1] is written and [[1]] fails.
      if (max_depth <= 0) return false;
      out += '[';
      bool first = true;
      for (const JsonValue& element : value.get_ref<const JsonValue::array_t&>()) {
        if (!first) out += ',';
        first = false;
        if (!append_json_value(out, element, max_depth - 1)) return false;
      }
      out += ']';
      return true;
    }
    case Kind::object: {
      if (max_depth <= 0) return false;
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const JsonValue::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        if (!append_json_value(out, member, max_depth - 1)) return false;
      }
      out += '}';
      return true;
    }
  }
  // Reached only for a type value outside the cases above; it is written as null.
  out += "null";
  return true;
}

}  // namespace quendrix
