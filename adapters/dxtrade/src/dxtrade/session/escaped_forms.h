#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::dxtrade {

// A text with its JSON string escapes (\" \\ \/ \b \f \n \r \t, \uXXXX and
// surrogate pairs) and percent escapes (%XX) written out, each byte knowing
// where in the original text it came from: a secret found here is masked
// there in whatever form it was written.
struct UnescapedText {
  std::string bytes;
  // Per byte: the first original byte of the escape (or byte) it came from.
  std::vector<std::uint32_t> origin;
  // Size of the original text, the end of the last escape.
  std::size_t original_size = 0;

  // Where the escapes holding bytes [begin, end) lie in the original.
  std::size_t origin_begin(std::size_t begin) const { return origin[begin]; }
  std::size_t origin_end(std::size_t end) const;
};

// Nothing when the text holds no escape.
bool holds_escapes(std::string_view text);
UnescapedText unescape(std::string_view text);
// The same one level further, positions still in the first text's terms.
UnescapedText unescape_again(const UnescapedText& once);

}  // namespace quendrix::dxtrade
