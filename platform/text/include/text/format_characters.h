#pragma once

namespace quendrix::text {

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: line breaks as much
// as LF is, for whoever splits text into lines.
constexpr bool is_unicode_line_separator(char32_t code_point) {
  return code_point == 0x2028 || code_point == 0x2029;
}

// Format characters that draw nothing of their own but reorder the text
// around them on a terminal that does bidi, or hide inside it: the Arabic
// letter mark (U+061C), the zero-width space, joiners and direction marks
// (U+200B-U+200F), the line and paragraph separators, the bidi embeddings
// and overrides (U+202A-U+202E), the isolates (U+2066-U+2069) and the
// zero-width no-break space (U+FEFF). Peer text never reaches a terminal
// with them as they are. Inline, as it runs once per drawn character.
constexpr bool is_invisible_format_character(char32_t code_point) {
  if (code_point < 0x061C) return false;  // Latin, Greek and Cyrillic text stops here
  return code_point == 0x061C || (code_point >= 0x200B && code_point <= 0x200F) ||
         (code_point >= 0x2028 && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0xFEFF;
}

}  // namespace quendrix::text
