/*
 * Splits a double into the shortest decimal digits that read back to it, plus the base-ten
 * exponent of the first digit, and then lays those out as a plain decimal or as a scientific
 * mantissa. shortest_digits parses the scientific text of std::to_chars and keeps every mantissa
 * character except the point. The two layout functions only read that struct.
 */
#include "text/shortest_number.h"

#include <charconv>
#include <string_view>

namespace quendrix::text {

ShortestDigits shortest_digits(double magnitude) {
  char buffer[64];
  // With no precision given, scientific to_chars writes the shortest text that reads back to the
  // same double, e.g. 1200 gives "1.2e+03"; 64 bytes hold any double's text.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  ShortestDigits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  auto exponent_text = text.substr(e + 1);
  // from_chars rejects a leading '+', so "+03" must lose it before parsing; a '-' stays and parses
  // as a negative exponent.
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), out.exponent);
  return out;
}

std::string plain_decimal(const ShortestDigits& d, bool point_zero) {
  if (d.exponent < 0) {
    // Negative exponent: -exponent-1 zeros follow the point, then every digit; "125" with -3 gives
    // "0." + "00" + "125".
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
  // exponent+1 digits go before the point, padded with zeros when too few: "12" with exponent 3
  // gives "1200".
  const auto whole = static_cast<std::size_t>(d.exponent) + 1;
  std::string out = d.digits.substr(0, whole);
  if (out.size() < whole) out.append(whole - out.size(), '0');
  // Only leftover digits make a fraction; otherwise point_zero adds ".0" to mark a whole number.
  if (d.digits.size() > whole) {
    out.push_back('.');
    out.append(d.digits, whole);
  } else if (point_zero) {
    out += ".0";
  }
  return out;
}

std::string scientific_mantissa(const ShortestDigits& d) {
  // digits must not be empty, since front() is read unchecked.
  std::string out(1, d.digits.front());
  if (d.digits.size() > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  return out;
}

}  // namespace quendrix::text
