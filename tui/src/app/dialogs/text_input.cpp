/*
 * Editing helpers for dialog text fields: appending a character as UTF-8, removing the last whole
 * character, and reading a positive decimal amount.
 */
#include "app/dialogs/text_input.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "text/utf8.h"

namespace quendrix {

void append_char(std::string& text, char32_t ch) { text::append_utf8(text, ch); }

void remove_last_char(std::string& text) {
  if (text.empty()) return;
  // A UTF-8 sequence is at most four bytes: look for its lead byte.
  const std::size_t earliest = text.size() >= 4 ? text.size() - 4 : 0;
  // The loop skips continuation bytes (10xxxxxx) back to a lead byte. If that sequence ends
  // exactly at the end of the text, it goes whole: for "aé" (61 C3 A9), the lead at 1 has length
  // 2, so the text becomes "a". Otherwise only the last byte is dropped.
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
  // The fixed format rejects exponents such as "1e5". The check end != last refuses trailing
  // characters, such as "5x".
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (error != std::errc{} || end != last) return std::nullopt;
  if (!std::isfinite(value) || !(value > 0.0)) return std::nullopt;
  return value;
}

}  // namespace quendrix
