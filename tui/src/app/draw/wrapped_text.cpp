/*
 * Breaks a message into display rows by walking it one UTF-8 character at a time and measuring
 * each character's cells.
 */
#include "app/draw/wrapped_text.h"

#include <algorithm>

#include "term/symbols.h"
#include "text/utf8.h"

namespace quendrix {

std::vector<std::string> wrapped_rows(std::string_view text, std::size_t columns) {
  if (columns == 0) return {std::string(text)};
  std::vector<std::string> rows;
  while (!text.empty()) {
    std::size_t end = 0;
    std::size_t last_blank = 0;
    std::size_t width = 0;
    while (end < text.size()) {
      // A zero sequence length is raised to 1, so the scan always moves forward.
      const std::size_t length = std::max<std::size_t>(text::utf8_sequence_length(text, end), 1);
      const std::size_t w = term::display_width(text.substr(end, length));
      if (width + w > columns) break;
      width += w;
      end += length;
      // The position just after a blank is kept, so a break there leaves the blank at the end of
      // the row.
      if (text[end - 1] == ' ') last_blank = end;
    }
    // A character wider than all the columns still makes a row of its own, so the outer loop
    // cannot stall.
    if (end == 0) end = std::max<std::size_t>(text::utf8_sequence_length(text, 0), 1);
    // Example "ab cd" at 4 columns: the scan stops before "d" with last_blank 3, giving rows "ab "
    // and "cd".
    if (end < text.size() && last_blank > 0) end = last_blank;
    rows.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return rows;
}

}  // namespace quendrix
