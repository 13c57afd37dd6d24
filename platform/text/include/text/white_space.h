#pragma once

#include <string_view>

namespace quendrix::text {

// The text without leading and trailing white space, as Unicode counts it
// (9-13, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). Ill-formed bytes are not space.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace quendrix::text
