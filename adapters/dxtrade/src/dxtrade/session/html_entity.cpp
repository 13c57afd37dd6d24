/*
 * Recognises one HTML character reference at a given position. A numeric form is read digit by
 * digit in base 10 or 16; one of five named forms is matched regardless of case. The result is the
 * code point and the number of bytes taken.
 */
#include "dxtrade/session/html_entity.h"

#include <array>
#include <utility>

#include "text/ascii.h"

namespace quendrix::dxtrade {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

constexpr std::array<std::pair<std::string_view, char32_t>, 5> kNamed = {{
    {"quot;", '"'},
    {"amp;", '&'},
    {"lt;", '<'},
    {"gt;", '>'},
    {"apos;", '\''},
}};

std::optional<unsigned> digit_value(char c, unsigned base) {
  // Starting at base means "no digit": a character outside 0-9, a-f and A-F, or a hex letter in
  // base 10, leaves digit at or above base and is rejected.
  unsigned digit = base;
  if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
  if (digit >= base) return std::nullopt;
  return digit;
}

// &#ddd; or &#xhh; with `at` on the '#'.
std::optional<HtmlEntity> numeric_entity(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  unsigned base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  const std::size_t first_digit = i;
  char32_t value = 0;
  for (; i < text.size(); ++i) {
    const auto digit = digit_value(text[i], base);
    if (!digit) break;
    value = value * base + *digit;
    // Checked after each digit, so a long run of digits stops before it can overflow: &#1114112;
    // fails at its last digit.
    if (value > kLastCodePoint) return std::nullopt;
  }
  // Needs at least one digit and a closing ';': "&#;" and "&#34" at the end of the text give
  // nothing.
  if (i == first_digit || i >= text.size() || text[i] != ';') return std::nullopt;
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  // The length counts from the '&', one byte before at: for &#34; with '&' at 0, at is 1 and i is
  // 4, so the length is 4 + 1 - 0 = 5.
  return HtmlEntity{value, i + 1 - (at - 1)};
}

}  // namespace

std::optional<HtmlEntity> html_entity_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '&') return std::nullopt;
  if (text[at + 1] == '#') return numeric_entity(text, at + 1);
  for (const auto& [name, code_point] : kNamed) {
    // substr stops at the end of the text, so a cut-off name such as "&am" fails the comparison.
    if (text::ascii_iequals(text.substr(at + 1, name.size()), name))
      return HtmlEntity{code_point, name.size() + 1};
  }
  return std::nullopt;
}

}  // namespace quendrix::dxtrade
