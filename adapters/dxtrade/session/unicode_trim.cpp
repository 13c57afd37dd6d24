/*
 * Trims white space from both ends of UTF-8 text, counting the space, the control range tab
 * through carriage return and a fixed table of multi-byte sequences. The result is a view into the
 * input, so it lives only as long as the input does.
 */
#include "dxtrade/session/unicode_trim.h"

#include <array>

namespace quendrix::dxtrade {
namespace {

constexpr std::array<std::string_view, 19> kMultiByteSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white-space character that `text` starts (or, with
// `at_end`, ends) with; 0 when there is none.
std::size_t space_length(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  // Every byte of a multi-byte sequence is above 0x7F, so none of them passes this one-byte test.
  if (is_ascii_space(at_end ? text.back() : text.front())) return 1;
  for (std::string_view space : kMultiByteSpaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (const std::size_t n = space_length(text, false)) text.remove_prefix(n);
  while (const std::size_t n = space_length(text, true)) text.remove_suffix(n);
  return text;
}

}  // namespace quendrix::dxtrade
