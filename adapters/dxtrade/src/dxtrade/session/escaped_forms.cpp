/*
 * Reads back text escaped in one way and records where each escape that was written out came from,
 * so a match in the unescaped bytes maps back to a byte range of the original. unescape copies
 * plain runs and replaces each recognised escape, appending a Replaced record. unescape_again
 * chains a second round through outer, and origin_begin and origin_end follow that chain outward.
 * The Replaced list is sorted because it is built in output order, and replaced_before's binary
 * search relies on that.
 */
#include "dxtrade/session/escaped_forms.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "dxtrade/session/html_entity.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

// Reads exactly `digits` hex digits of either case; too few bytes or any non-hex character gives
// nothing, so "%4" and "%4g" are left as they are.
std::optional<unsigned> hex_value(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

std::optional<char> simple_escape(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

struct Unescaped {
  std::string bytes;
  // The default of 1 matches a mark copied on its own.
  std::size_t length = 1;  // original bytes taken
};

// Yields one raw byte, not UTF-8, so \xE9 and %E9 both give the single byte 0xE9.
Unescaped one_byte(unsigned byte, std::size_t length) {
  return Unescaped{std::string(1, static_cast<char>(byte)), length};
}

Unescaped code_point(char32_t value, std::size_t length) {
  Unescaped out;
  text::append_utf8(out.bytes, value);
  out.length = length;
  return out;
}

// \uXXXX, a surrogate pair as two of them; a lone surrogate is no escape.
std::optional<Unescaped> unicode_escape(std::string_view text, std::size_t at) {
  const auto unit = hex_value(text, at + 2, 4);
  if (!unit) return std::nullopt;
  if (*unit >= 0xD800 && *unit <= 0xDBFF) {
    if (text.substr(at + 6, 2) != "\\u") return std::nullopt;
    const auto low = hex_value(text, at + 8, 4);
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
    return code_point(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), 12);
  }
  if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::nullopt;
  return code_point(*unit, 6);
}

std::optional<Unescaped> backslash_escape(std::string_view text, std::size_t at) {
  // A backslash at the very end is no escape; the length check keeps text[at + 1] in range.
  if (text[at] != '\\' || at + 1 >= text.size()) return std::nullopt;
  if (text[at + 1] == 'u') return unicode_escape(text, at);
  if (text[at + 1] == 'x') {
    const auto byte = hex_value(text, at + 2, 2);
    if (!byte) return std::nullopt;
    // \xHH takes 4 source bytes.
    return one_byte(*byte, 4);
  }
  if (const auto c = simple_escape(text[at + 1]))
    return one_byte(static_cast<unsigned char>(*c), 2);
  return std::nullopt;
}

std::optional<Unescaped> percent_escape(std::string_view text, std::size_t at) {
  if (text[at] != '%') return std::nullopt;
  const auto byte = hex_value(text, at + 1, 2);
  if (!byte) return std::nullopt;
  return one_byte(*byte, 3);
}

std::optional<Unescaped> html_escape(std::string_view text, std::size_t at) {
  const auto entity = html_entity_at(text, at);
  if (!entity) return std::nullopt;
  return code_point(entity->code_point, entity->length);
}

char escape_mark(Escape kind) {
  switch (kind) {
    case Escape::Backslash:
      return '\\';
    case Escape::Percent:
      return '%';
    case Escape::HtmlEntity:
      return '&';
  }
  return '\\';
}

std::optional<Unescaped> escape_at(std::string_view text, std::size_t at, Escape kind) {
  switch (kind) {
    case Escape::Backslash:
      return backslash_escape(text, at);
    case Escape::Percent:
      return percent_escape(text, at);
    case Escape::HtmlEntity:
      return html_escape(text, at);
  }
  return std::nullopt;
}

// The last escape starting at or before byte `at`, if any.
const UnescapedText::Replaced* replaced_before(const UnescapedText& text, std::size_t at) {
  // upper_bound finds the first escape that starts after `at`; the one before it is the last that
  // starts at or before.
  const auto after = std::ranges::upper_bound(text.replaced, at, {}, &UnescapedText::Replaced::at);
  return after == text.replaced.begin() ? nullptr : &*std::prev(after);
}

// Where byte `at` came from in the text it was read from.
std::size_t source_of(const UnescapedText& text, std::size_t at, bool end_of_escape) {
  const UnescapedText::Replaced* escape = replaced_before(text, at);
  if (escape == nullptr) return at;
  // Every byte inside an escape's output maps to the escape's start, or to its end when
  // end_of_escape is set, so a stretch always covers the whole escape.
  if (at < escape->at_end) return end_of_escape ? escape->from_end : escape->from;
  // Past an escape, the offset shifts by the difference: "%41" at 5..8 written as "A" at 5..6 maps
  // byte 7 here to 8 + (7 - 6) = 9.
  return escape->from_end + (at - escape->at_end);
}

}  // namespace

std::size_t UnescapedText::origin_begin(std::size_t begin) const {
  const std::size_t source = source_of(*this, begin, false);
  // Maps through each outer text in turn until the original is reached.
  return outer == nullptr ? source : outer->origin_begin(source);
}

// A stretch ending inside an escape ends where that escape ends.
std::size_t UnescapedText::origin_end(std::size_t end) const {
  // Expects a non-empty stretch: end must be above zero, since end - 1 is its last byte.
  const std::size_t last = source_of(*this, end - 1, true);
  // The two lookups differ only inside an escape: for "A" from "%41" at 5..8, byte 5 maps to 8
  // with the flag and to 5 without it, so the end is 8, not 6.
  const bool in_escape = last != source_of(*this, end - 1, false);
  const std::size_t source = in_escape ? last : last + 1;
  return outer == nullptr ? source : outer->origin_end(source);
}

bool holds_escapes(std::string_view text, Escape kind) {
  const char mark = escape_mark(kind);
  // Tries each mark in turn, since a mark that starts no valid escape may be followed by one that
  // does.
  for (std::size_t at = text.find(mark); at != std::string_view::npos;
       at = text.find(mark, at + 1)) {
    if (escape_at(text, at, kind)) return true;
  }
  return false;
}

UnescapedText unescape(std::string_view text, Escape kind) {
  const char mark = escape_mark(kind);
  UnescapedText out;
  out.bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // find gives npos when no mark is left; clamping to the size makes the rest one plain run.
    const std::size_t next = std::min(text.find(mark, at), text.size());
    out.bytes.append(text.substr(at, next - at));
    at = next;
    if (at == text.size()) break;
    const auto escape = escape_at(text, at, kind);
    if (!escape) {
      // A mark that starts no escape is copied as it is, and the scan moves one byte on.
      out.bytes += text[at++];
      continue;
    }
    const auto here = static_cast<std::uint32_t>(out.bytes.size());
    out.bytes += escape->bytes;
    // Records are appended in output order, which keeps replaced sorted by at.
    out.replaced.push_back({here, static_cast<std::uint32_t>(out.bytes.size()),
                            static_cast<std::uint32_t>(at),
                            static_cast<std::uint32_t>(at + escape->length)});
    at += escape->length;
  }
  return out;
}

UnescapedText unescape_again(const UnescapedText& once, Escape kind) {
  UnescapedText twice = unescape(once.bytes, kind);
  // The new records' from positions refer to once.bytes; outer lets origin_begin and origin_end
  // translate them on into the original.
  twice.outer = &once;
  return twice;
}

}  // namespace quendrix::dxtrade
