/*
 * Text helpers for input fields that walk UTF-8 one character at a time and pass ill-formed bytes
 * through. They trim white space, upper-case by lookup tables and remove the last character as a
 * unit. They also parse positive amounts and 32-bit client ids, rejecting any text they do not
 * consume whole.
 */
#include "app/text_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "app/upper_case_table.h"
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
    // A zero length marks an ill-formed byte; advancing by one byte lets decoding resume at the
    // next byte.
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

void append_upper(std::string& out, char32_t c) {
  // lower_bound needs both tables sorted by `from`. The special table goes first because one
  // character may map to several; zero parts are not written.
  const auto special =
      std::lower_bound(kSpecialUpper.begin(), kSpecialUpper.end(), c,
                       [](const SpecialUpper& entry, char32_t key) { return entry.from < key; });
  if (special != kSpecialUpper.end() && special->from == c) {
    for (char32_t part : special->to) {
      if (part != 0) text::append_utf8(out, part);
    }
    return;
  }
  const auto simple =
      std::lower_bound(kSimpleUpper.begin(), kSimpleUpper.end(), c,
                       [](const SimpleUpper& entry, char32_t key) { return entry.from < key; });
  // Without an entry in either table, the character is written unchanged.
  text::append_utf8(out, simple != kSimpleUpper.end() && simple->from == c ? simple->to : c);
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
  // Starting with begin past end makes empty or all white-space text return empty. Ill-formed
  // bytes count as text and are kept. "  ab " gives begin 2 and end 4, so "ab".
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

std::string to_upper_full(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for_each_char(utf8, [&](std::optional<char32_t> c, std::size_t pos, std::size_t length) {
    if (c) {
      append_upper(out, *c);
    } else {
      // Ill-formed bytes are copied as they are.
      out.append(utf8.substr(pos, length));
    }
  });
  return out;
}

void append_char(std::string& text, char32_t ch) { text::append_utf8(text, ch); }

void remove_last_char(std::string& text) {
  if (text.empty()) return;
  // A UTF-8 sequence is at most four bytes: look for its lead byte.
  const std::size_t earliest = text.size() >= 4 ? text.size() - 4 : 0;
  for (std::size_t pos = text.size(); pos-- > earliest;) {
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
    // The lead byte is dropped with its tail only when its sequence ends exactly at the end. For
    // "aé" (61 C3 A9), pos 1 has length 2 = 3-1, so two bytes go. Any other case drops only the
    // last byte.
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
  // With the fixed format no exponent is read, so in "1e3" the "e3" is left over, end != last, and
  // the text is refused.
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (error != std::errc{} || end != last) return std::nullopt;
  // NaN fails value > 0, and an infinity fails isfinite.
  if (!std::isfinite(value) || !(value > 0.0)) return std::nullopt;
  return value;
}

// No white space is trimmed here; any character other than one leading sign and digits is refused.
std::optional<std::int32_t> parse_client_id(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // A magnitude too large for 64 bits makes from_chars report an error.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  const std::uint64_t max_positive = std::numeric_limits<std::int32_t>::max();
  // A negative id may be one larger: "-2147483648" is accepted, "+2147483648" is not.
  if (magnitude > (negative ? max_positive + 1 : max_positive)) return std::nullopt;
  // Negating in 64 bits cannot overflow, and the result always fits 32 bits.
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace quendrix
