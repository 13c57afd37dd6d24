/*
 * Renders a string and a double as TOML literals: a double-quoted basic string with escapes, and
 * float text that reads back as a float, nan and inf included.
 */
#include "config/toml_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "text/shortest_number.h"
#include "text/utf8.h"

namespace quendrix {

std::optional<std::string> toml_basic_string(std::string_view value) {
  // Text that is not valid UTF-8 cannot be written as a TOML string, so no literal is returned.
  if (!text::is_valid_utf8(value)) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string toml_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The sign comes from the sign bit, so negative zero is written as -0.0.
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0.0";
  // The shorter of plain and scientific notation, plain on a tie; always with
  // a fraction, so that no reader takes the float for an integer.
  const text::ShortestDigits digits = text::shortest_digits(std::fabs(value));
  std::string plain = text::plain_decimal(digits, false);
  std::string mantissa = text::scientific_mantissa(digits);
  const int magnitude = digits.exponent < 0 ? -digits.exponent : digits.exponent;
  // The exponent has a sign and at least two digits: -5 becomes e-05.
  const std::string exponent = fmt::format("e{}{:02}", digits.exponent < 0 ? '-' : '+', magnitude);
  if (plain.size() <= mantissa.size() + exponent.size()) {
    if (plain.find('.') == std::string::npos) plain += ".0";
    return sign + plain;
  }
  // A one-digit mantissa gets a fraction: 5 with exponent -5 becomes 5.0e-05.
  if (mantissa.size() == 1) mantissa += ".0";
  return sign + mantissa + exponent;
}

}  // namespace quendrix
