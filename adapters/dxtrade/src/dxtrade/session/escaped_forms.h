#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::dxtrade {

// The ways a page or an answer escapes text, each read on its own so that a
// text escaped one way is read back exactly, whatever else it holds:
// - Backslash: JSON's \" \\ \/ \b \f \n \r \t, \uXXXX (and surrogate pairs),
//   and \xHH as scripts write a byte;
// - Percent: %HH;
// - HtmlEntity: &quot; &amp; &lt; &gt; &apos;, &#34; and &#x22;.
enum class Escape { Backslash, Percent, HtmlEntity };

inline constexpr std::array<Escape, 3> kEscapes = {Escape::Backslash, Escape::Percent,
                                                   Escape::HtmlEntity};

// A text with the escapes of one kind written out, each byte knowing where
// in the original text it came from: a secret found here is masked there in
// whatever form it was written.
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

// True when the text holds at least one escape of that kind.
bool holds_escapes(std::string_view text, Escape kind);
UnescapedText unescape(std::string_view text, Escape kind);
// The same one round further, positions still in the first text's terms.
UnescapedText unescape_again(const UnescapedText& once, Escape kind);

}  // namespace quendrix::dxtrade
