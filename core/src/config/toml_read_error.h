#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix {

// A place in the document, line and column counted from 1 (columns in code
// points, as the TOML reader counts them).
struct TextPosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  // Last line and column of the offending text, when known.
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
};

// One failure of reading the configuration text: a syntax error of the reader
// or a value that does not fit the schema.
struct TomlReadError {
  std::string message;
  std::optional<TextPosition> position;
  // Keys leading to the value; shown only when there is no position.
  std::vector<std::string> key_path;
};

// The reader text of an error: with a position, a header line, an excerpt of
// the document line with a marker, then the message; without one, the message
// and the dotted key path. Every line ends with a line feed.
std::string reader_error_text(const TomlReadError& error, std::string_view document);

}  // namespace quendrix
