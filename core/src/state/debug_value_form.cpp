/*
 * Turns store values into the text of diagnostic lines: texts with control characters escaped,
 * optionals as None or Some(...), numbers in a shortest decimal form, and lists and maps in
 * bracketed forms. Every text goes through append_escaped, which makes invalid UTF-8 valid first
 * and then escapes control bytes one at a time.
 */
#include "state/debug_value_form.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "text/shortest_number.h"
#include "text/utf8.h"

namespace quendrix {
namespace {

void append_code_escape(std::string& out, unsigned code) {
  out += fmt::format("\\u{{{:x}}}", code);
}

enum class Quotes { Escape, Keep };

// `text` is valid UTF-8.
void append_escaped_valid(std::string& out, std::string_view text, Quotes quotes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Only the quoted form escapes quotes and backslashes; the plain form keeps them as they are.
    if (quotes == Quotes::Escape && (byte == '"' || byte == '\\')) {
      out.push_back('\\');
      out.push_back(text[i]);
      continue;
    }
    switch (byte) {
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      default:
        break;
    }
    // C0 control bytes and DEL; the bytes of other multi-byte characters are all 0x80 or above and
    // are copied below.
    if (byte < 0x20 || byte == 0x7F) {
      append_code_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F: the C1 control characters.
      append_code_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
}

void append_escaped(std::string& out, std::string_view text, Quotes quotes) {
  if (text::is_valid_utf8(text)) {
    append_escaped_valid(out, text, quotes);
  } else {
    // Invalid text is converted lossily first, so the loop only ever sees valid UTF-8.
    append_escaped_valid(out, text::to_utf8_lossy(text), quotes);
  }
}

}  // namespace

std::string plain_text_form(std::string_view text) {
  std::string out;
  // Only a lower bound, since escapes lengthen the output.
  out.reserve(text.size());
  append_escaped(out, text, Quotes::Keep);
  return out;
}

std::string quoted_text_form(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_escaped(out, text, Quotes::Escape);
  out.push_back('"');
  return out;
}

std::string opt_text_form(const std::optional<std::string>& text) {
  if (!text) return "None";
  return "Some(" + quoted_text_form(*text) + ")";
}

std::string number_form(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // signbit keeps the sign of negative zero, so -0.0 is written as "-0.0".
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return sign + "0.0";
  const auto digits = text::shortest_digits(magnitude);
  // Magnitudes of 1e16 and above or below 1e-4 take the scientific form: 0.0001 stays plain while
  // 0.00001 does not.
  if (magnitude >= 1e16 || magnitude < 1e-4) {
    return sign + text::scientific_mantissa(digits) + "e" + std::to_string(digits.exponent);
  }
  return sign + text::plain_decimal(digits, true);
}

std::string opt_number_form(std::optional<double> value) {
  if (!value) return "None";
  return "Some(" + number_form(*value) + ")";
}

std::string_view flag_form(bool flag) { return flag ? "true" : "false"; }

std::string text_list_form(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted_text_form(texts[i]);
  }
  return out + "]";
}

std::string opt_text_map_form(const std::optional<std::map<std::string, std::string>>& map) {
  if (!map) return "None";
  std::string out = "Some({";
  bool first = true;
  // std::map iterates in key order, so the same map always gives the same line.
  for (const auto& [key, value] : *map) {
    if (!first) out += ", ";
    first = false;
    out += quoted_text_form(key) + ": " + quoted_text_form(value);
  }
  return out + "})";
}

}  // namespace quendrix
