/*
 * Trims white space from both ends of UTF-8 text and returns a view into the input, without
 * copying.
 */
#include "text/white_space.h"

#include <cstddef>

#include "text/utf8.h"

namespace quendrix::text {
namespace {

// Tab through carriage return, space, NEL, no-break space, the space separators, and the line and
// paragraph separators; zero-width space is not among them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t length = utf8_sequence_length(utf8, pos);
    const bool space = length > 0 && is_white_space(decode_code_point(utf8.substr(pos, length)));
    // Ill-formed bytes step one at a time and never count as space, so they stay in the result.
    const std::size_t taken = length > 0 ? length : 1;
    if (!space) {
      if (begin > pos) begin = pos;
      end = pos + taken;
    }
    pos += taken;
  }
  // Input that is empty or all space gives an empty view.
  if (begin >= end) return {};
  return utf8.substr(begin, end - begin);
}

}  // namespace quendrix::text
