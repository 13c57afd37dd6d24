#include "config/toml_guard.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "text/utf8.h"

namespace quendrix {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Walks the text one code point at a time, counting lines and columns as the
// TOML reader does, and copies it to `out` unless told otherwise.
class TomlScan {
 public:
  explicit TomlScan(std::string_view text) : text_(text) { out_.reserve(text.size()); }

  std::expected<std::string, TomlReadError> run() {
    if (starts_with(kByteOrderMark)) {  // the reader skips it
      out_.append(kByteOrderMark);
      pos_ = kByteOrderMark.size();
    }
    while (!at_end()) {
      if (error_) return std::unexpected(std::move(*error_));
      if (!step()) break;  // text the reader will refuse itself
    }
    if (error_) return std::unexpected(std::move(*error_));
    out_.append(text_.substr(pos_));
    return std::move(out_);
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool starts_with(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  std::size_t point_length() const {
    const std::size_t length = text::utf8_sequence_length(text_, pos_);
    return length == 0 ? 1 : length;
  }
  TextPosition here() const { return TextPosition{line_, column_, line_, column_ + 1}; }

  void advance() {
    const std::size_t length = point_length();
    out_.append(text_.substr(pos_, length));
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    pos_ += length;
  }
  void advance(std::size_t points) {
    for (std::size_t i = 0; i < points && !at_end(); ++i) advance();
  }
  void fail(TextPosition at, std::string message) {
    if (!error_) error_ = TomlReadError{std::move(message), at, {}};
  }

  // One token outside strings and comments. False when the rest is left to
  // the reader.
  bool step() {
    const char c = peek();
    if (c == '#') return comment();
    if (c == '"' || c == '\'') {
      const TextPosition start = here();
      const bool multi_line = starts_with(c == '"' ? "\"\"\"" : "'''");
      if (multi_line) {
        end_key_run();
        return c == '"' ? multi_line_basic() : multi_line_literal();
      }
      key_atom(start);
      return c == '"' ? basic() : literal();
    }
    if (is_bare_key_char(c)) {
      key_atom(here());
      while (!at_end() && is_bare_key_char(peek())) advance();
      return true;
    }
    if (c == '.') {
      after_dot_ = key_parts_ > 0;
      if (!after_dot_) end_key_run();
      advance();
      return true;
    }
    if (is_blank(c)) {
      advance();
      return true;
    }
    if (!is_ascii(c)) {
      fail(here(), "characters beyond ASCII are allowed only in strings and comments");
      return true;
    }
    end_key_run();
    advance();
    return true;
  }

  // A bare word or a one-line string: one more part when a dot came before.
  void key_atom(TextPosition start) {
    if (after_dot_) {
      ++key_parts_;
    } else {
      key_parts_ = 1;
      key_start_ = start;
    }
    after_dot_ = false;
    if (key_parts_ > kMaxTomlKeyParts) {
      fail(key_start_, fmt::format("a dotted key may have at most {} parts", kMaxTomlKeyParts));
    }
  }
  void end_key_run() {
    key_parts_ = 0;
    after_dot_ = false;
  }

  bool comment() {
    end_key_run();
    while (!at_end() && peek() != '\n') advance();
    return true;
  }

  bool literal() {
    advance();  // '
    while (!at_end() && peek() != '\'' && peek() != '\n') advance();
    if (peek() != '\'') return false;
    advance();
    return true;
  }

  bool basic() {
    advance();  // "
    while (!at_end() && peek() != '"' && peek() != '\n') {
      if (peek() == '\\') advance();
      if (!at_end() && peek() != '\n') advance();
    }
    if (peek() != '"') return false;
    advance();
    return true;
  }

  // Up to two more quotes right before the closing three belong to the text.
  bool close_multi_line(char quote) {
    std::size_t run = 0;
    while (peek(run) == quote) ++run;
    if (run < 3) {
      advance(run);
      return false;
    }
    advance(run);
    return true;
  }

  bool multi_line_literal() {
    advance(3);
    while (!at_end()) {
      if (peek() == '\'' && close_multi_line('\'')) return true;
      if (!at_end() && peek() != '\'') advance();
    }
    return false;
  }

  bool multi_line_basic() {
    advance(3);
    while (!at_end()) {
      if (peek() == '"') {
        if (close_multi_line('"')) return true;
        continue;
      }
      if (peek() == '\\') {
        escape_in_multi_line();
        continue;
      }
      advance();
    }
    return false;
  }

  // After a backslash the reader tests the next character, and after a
  // line-ending backslash every character up to the first that is not white
  // space, with its white-space test.
  void escape_in_multi_line() {
    advance();  // backslash
    if (at_end()) return;
    if (!is_ascii(peek())) {
      fail(here(), "invalid escape sequence");
      return;
    }
    if (!is_blank(peek()) && peek() != '\n' && peek() != '\r') {
      advance();
      return;
    }
    while (!at_end() && (is_blank(peek()) || peek() == '\n' || peek() == '\r')) advance();
    if (!at_end() && !is_ascii(peek())) escape_next_point();
  }

  void escape_next_point() {
    const std::size_t length = text::utf8_sequence_length(text_, pos_);
    if (length == 0) return;  // ill-formed: the reader refuses it before testing it
    const std::string_view bytes = text_.substr(pos_, length);
    std::uint32_t value = static_cast<unsigned char>(bytes[0]) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    out_ += value <= 0xFFFF ? fmt::format("\\u{:04X}", value) : fmt::format("\\U{:08X}", value);
    pos_ += length;
    ++column_;
  }

  std::string_view text_;
  std::string out_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
  int key_parts_ = 0;
  bool after_dot_ = false;
  TextPosition key_start_;
  std::optional<TomlReadError> error_;
};

}  // namespace

std::expected<std::string, TomlReadError> guard_toml_text(std::string_view document) {
  return TomlScan(document).run();
}

}  // namespace quendrix
