#include "app/dialogs/text_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "term/symbols.h"
#include "text/utf8.h"

namespace quendrix {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Calls visit(code point, byte length) per character; an ill-formed byte is
// passed as itself with no code point.
template <class Visit>
void for_each_char(std::string_view utf8, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t length = text::utf8_sequence_length(utf8, pos);
    if (length == 0) {
      visit(std::optional<char32_t>{}, pos, std::size_t{1});
      pos += 1;
    } else {
      visit(std::optional<char32_t>{term::decode_code_point(utf8.substr(pos, length))}, pos,
            length);
      pos += length;
    }
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for_each_char(utf8, [&](std::optional<char32_t> c, std::size_t pos, std::size_t length) {
    if (c && is_white_space(*c)) return;
    begin = std::min(begin, pos);
    end = pos + length;
  });
  if (begin >= end) return {};
  return utf8.substr(begin, end - begin);
}

void append_char(std::string& text, char32_t ch) { text::append_utf8(text, ch); }

void remove_last_char(std::string& text) {
  if (text.empty()) return;
  // A UTF-8 sequence is at most four bytes: look for its lead byte.
  const std::size_t earliest = text.size() >= 4 ? text.size() - 4 : 0;
  for (std::size_t pos = text.size(); pos-- > earliest;) {
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
    if (text::utf8_sequence_length(text, pos) == text.size() - pos) {
      text.resize(pos);
      return;
    }
    break;
  }
  text.pop_back();
}

std::optional<double> parse_positive_amount(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  double value = 0.0;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (error != std::errc{} || end != last) return std::nullopt;
  if (!std::isfinite(value) || !(value > 0.0)) return std::nullopt;
  return value;
}

}  // namespace quendrix
