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
// whatever form it was written. Only the escapes are noted, so that a text
// with few of them costs little more than its bytes.
struct UnescapedText {
  // One escape as written out: bytes [at, at_end) here came from bytes
  // [from, from_end) of the text it was read from.
  struct Replaced {
    std::uint32_t at = 0;
    std::uint32_t at_end = 0;
    std::uint32_t from = 0;
    std::uint32_t from_end = 0;
  };

  std::string bytes;
  std::vector<Replaced> replaced;
  // The text this one was read from when that was not the original; it
  // must outlive this one.
  const UnescapedText* outer = nullptr;

  // Where the escapes holding bytes [begin, end) lie in the original.
  std::size_t origin_begin(std::size_t begin) const;
  std::size_t origin_end(std::size_t end) const;
};

// True when the text holds at least one escape of that kind.
bool holds_escapes(std::string_view text, Escape kind);
UnescapedText unescape(std::string_view text, Escape kind);
// The same one round further, positions still in the first text's terms;
// `once` must outlive the result.
UnescapedText unescape_again(const UnescapedText& once, Escape kind);

}  // namespace quendrix::dxtrade
