#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrix::term {

// Columns a code point takes on a terminal: 0 for combining and zero-width
// characters, 2 for East Asian wide and emoji presentation, 1 otherwise.
// Control characters and the invisible format characters (bidi controls,
// zero-width and other default-ignorable characters, line separators) answer
// -1: they are never drawn as themselves.
int char_width(char32_t code_point);

// One drawable character: its UTF-8 bytes and columns (0 = attaches to the
// character before it).
struct Symbol {
  std::string_view text;
  int width;
};

// Walks UTF-8 text one character at a time. Ill-formed bytes, control
// characters and invisible format characters come out as U+FFFD (one
// column), so odd input never breaks or reorders a screen.
class SymbolReader {
 public:
  explicit SymbolReader(std::string_view utf8);
  SymbolReader(const SymbolReader&) = delete;
  SymbolReader& operator=(const SymbolReader&) = delete;
  bool next(Symbol& out);

 private:
  std::string repaired_;  // used only when the input is ill-formed
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Columns the text takes when drawn.
std::size_t display_width(std::string_view utf8);

}  // namespace quendrix::term
