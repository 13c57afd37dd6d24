#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "text/utf8.h"

namespace quendrix {
namespace {

// Plain notation from the shortest digits d1d2...dn and decimal exponent e
// (value = d1.d2...dn × 10^e).
void append_plain(std::string& out, std::string_view digits, int exponent) {
  const int count = static_cast<int>(digits.size());
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const int int_digits = exponent + 1;
  if (int_digits >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(int_digits - count), '0');
    out += ".0";
    return;
  }
  out += digits.substr(0, static_cast<std::size_t>(int_digits));
  out += '.';
  out += digits.substr(static_cast<std::size_t>(int_digits));
}

void append_exponent_form(std::string& out, std::string_view digits, int exponent) {
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "e-" : "e+";
  char buffer[8];
  const int magnitude = exponent < 0 ? -exponent : exponent;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  (void)ec;
  out.append(buffer, end);
}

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
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return true;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde-xx".
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc{}) return false;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e_pos = text.find('e');
  std::string_view mantissa = text.substr(0, e_pos);
  int exponent = 0;
  std::string_view exp_text = text.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string digits_buffer;
  std::string_view digits = mantissa;
  if (mantissa.size() > 1) {  // "d.ddd" -> "dddd"
    digits_buffer.reserve(mantissa.size() - 1);
    digits_buffer += mantissa[0];
    digits_buffer.append(mantissa.substr(2));
    digits = digits_buffer;
  }
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    append_plain(out, digits, exponent);
  } else {
    append_exponent_form(out, digits, exponent);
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
    case Kind::discarded:
    case Kind::binary:
      out += "null";
      return true;
    case Kind::boolean:
      out += value.get_ref<const JsonValue::boolean_t&>() ? "true" : "false";
      return true;
    case Kind::number_integer: {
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
  out += "null";
  return true;
}

}  // namespace quendrix
