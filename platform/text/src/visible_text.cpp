#include "text/visible_text.h"

#include <cstddef>

#include "text/format_characters.h"
#include "text/utf8.h"

namespace quendrix::text {
namespace {

// Bytes of the line break or tab at `pos` (2 for CR LF, 3 for U+2028 and
// U+2029), 0 for anything else.
std::size_t spaced_control_length(std::string_view bytes, std::size_t pos) {
  switch (bytes[pos]) {
    case '\r':
      return pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\t':
      return 1;
    case '\xE2': {  // the lead byte of both separators
      const std::size_t length = utf8_sequence_length(bytes, pos);
      const bool separator =
          length == 3 && is_unicode_line_separator(decode_code_point(bytes.substr(pos, length)));
      return separator ? length : 0;
    }
    default:
      return 0;
  }
}

bool is_c0_or_del(char32_t code_point) { return code_point < 0x20 || code_point == 0x7F; }
bool is_c1(char32_t code_point) { return code_point >= 0x80 && code_point <= 0x9F; }

// `prefix`, then the code point in `digits` upper-case hex digits: "\x9B", "\u202E".
void append_hex_code(std::string& out, std::string_view prefix, char32_t code_point, int digits) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out.append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[(code_point >> shift) & 0xF]);
}

void append_shown_control(std::string& out, char32_t code_point) {
  if (is_c0_or_del(code_point)) {
    out.push_back('^');
    out.push_back(static_cast<char>(code_point ^ 0x40));  // ESC 0x1B -> '[', DEL 0x7F -> '?'
  } else if (is_c1(code_point)) {
    append_hex_code(out, "\\x", code_point, 2);
  } else if (code_point <= 0xFFFF) {
    append_hex_code(out, "\\u", code_point, 4);
  } else {
    append_hex_code(out, "\\U", code_point, 8);  // the tags: "\U000E0001"
  }
}

bool is_shown_by_code(char32_t code_point) {
  return is_c0_or_del(code_point) || is_c1(code_point) || is_invisible_format_character(code_point);
}

// Walks well-formed UTF-8 text, handing each line break or tab as a space
// and every other character to `other`.
template <class Other>
std::string with_breaks_as_spaces(std::string_view utf8, Other&& other) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (const std::size_t spaced = spaced_control_length(utf8, pos); spaced > 0) {
      out.push_back(' ');
      pos += spaced;
      continue;
    }
    std::size_t length = utf8_sequence_length(utf8, pos);
    if (length == 0) length = 1;  // kept as it is
    other(out, utf8.substr(pos, length));
    pos += length;
  }
  return out;
}

}  // namespace

std::string visible_line(std::string_view bytes) {
  const std::string repaired = is_valid_utf8(bytes) ? std::string() : to_utf8_lossy(bytes);
  const std::string_view utf8 = repaired.empty() ? bytes : std::string_view(repaired);
  return with_breaks_as_spaces(utf8, [](std::string& out, std::string_view sequence) {
    const char32_t code_point = decode_code_point(sequence);
    if (is_shown_by_code(code_point)) {
      append_shown_control(out, code_point);
    } else {
      out.append(sequence);
    }
  });
}

std::string line_breaks_as_spaces(std::string_view bytes) {
  return with_breaks_as_spaces(
      bytes, [](std::string& out, std::string_view sequence) { out.append(sequence); });
}

}  // namespace quendrix::text
