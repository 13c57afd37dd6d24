/*
 * Renders a TomlReadError as text for the user. With a position it gives a header naming the line
 * and column, the document line in a numbered gutter, and a caret run under the offending text.
 * Without one it gives the message and the dotted key path.
 */
#include "config/toml_read_error.h"

#include <fmt/format.h>

#include "text/utf8.h"

namespace quendrix {
namespace {

// Returns the 1-based line without its line feed or a trailing carriage return; it is empty when
// the document has fewer lines.
std::string_view document_line(std::string_view document, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t n = 1; n < line; ++n) {
    const std::size_t newline = document.find('\n', start);
    if (newline == std::string_view::npos) return {};
    start = newline + 1;
  }
  std::string_view text = document.substr(start);
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// Blanks standing under the first `columns` code points of the line; tabs are
// kept so that the marker lines up with the text above it.
std::string marker_indent(std::string_view line, std::uint32_t columns) {
  std::string indent;
  std::size_t pos = 0;
  for (std::uint32_t n = 0; n < columns && pos < line.size(); ++n) {
    indent.push_back(line[pos] == '\t' ? '\t' : ' ');
    const std::size_t length = text::utf8_sequence_length(line, pos);
    pos += length == 0 ? 1 : length;
  }
  // A column past the line's end is padded with spaces, so the marker still appears.
  for (std::size_t n = indent.size(); n < columns; ++n) indent.push_back(' ');
  return indent;
}

std::string join_key_path(const std::vector<std::string>& path) {
  std::string joined;
  for (const auto& key : path) {
    if (!joined.empty()) joined.push_back('.');
    joined += key;
  }
  return joined;
}

std::string ensure_line_ends(std::string text) {
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  return text;
}

}  // namespace

std::string reader_error_text(const TomlReadError& error, std::string_view document) {
  if (!error.position || error.position->line == 0) {
    std::string text = ensure_line_ends(error.message);
    if (!error.key_path.empty()) text += fmt::format("in `{}`\n", join_key_path(error.key_path));
    return text;
  }
  const TextPosition& at = *error.position;
  // Column 0 is taken as 1 so that column - 1 below cannot wrap.
  const std::uint32_t column = at.column == 0 ? 1 : at.column;
  const std::string_view line = document_line(document, at.line);
  const bool same_line = at.end_line == at.line && at.end_column > column;
  // Carets run from the column to the end column on one line; column 5 to end column 8 gives
  // three. Otherwise a single caret is used.
  const std::size_t marks = same_line ? at.end_column - column : 1;
  const std::string gutter(fmt::formatted_size("{}", at.line), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}",
                     at.line, column, gutter, at.line, line, gutter,
                     marker_indent(line, column - 1), std::string(marks, '^'),
                     ensure_line_ends(error.message));
}

}  // namespace quendrix
