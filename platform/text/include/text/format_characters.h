#pragma once

#include <algorithm>
#include <iterator>

#include "text/invisible_characters_table.h"

namespace quendrix::text {

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR: line breaks as much
// as LF is, for whoever splits text into lines.
constexpr bool is_unicode_line_separator(char32_t code_point) {
  return code_point == 0x2028 || code_point == 0x2029;
}

// Characters that draw nothing of their own but reorder the text around them
// on a terminal that does bidi, or hide inside it so that two texts read the
// same: every default-ignorable code point (joiners, direction marks, word
// joiner, variation selectors, tags, fillers), every format character (bidi
// embeddings, overrides and isolates, the zero-width no-break space) and the
// line and paragraph separators. Peer text never reaches a terminal with them
// as they are. Inline, as it runs once per drawn character.
constexpr bool is_invisible_format_character(char32_t code_point) {
  if (code_point < kInvisibleCharacters.front().first) return false;  // ASCII stops here
  const auto after = std::upper_bound(
      kInvisibleCharacters.begin(), kInvisibleCharacters.end(), code_point,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return code_point <= std::prev(after)->last;
}

}  // namespace quendrix::text
