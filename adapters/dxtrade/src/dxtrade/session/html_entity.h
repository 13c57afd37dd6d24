#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quendrix::dxtrade {

// One character reference of an HTML page and the bytes it takes.
struct HtmlEntity {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The reference starting with the '&' at `at`: &quot; &amp; &lt; &gt; &apos;
// (in any case, as an upper-cased page writes them), decimal &#34; or hex
// &#x22; (leading zeros and hex digits in any case allowed), always closed by
// ';'. Nothing for any other text, and for surrogates or values past U+10FFFF.
std::optional<HtmlEntity> html_entity_at(std::string_view text, std::size_t at);

}  // namespace quendrix::dxtrade
