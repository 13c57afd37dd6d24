#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrix::text {

// True when the bytes form well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, one
// replacement per maximal ill-formed subpart.
std::string to_utf8_lossy(std::string_view bytes);

// Length of the well-formed sequence starting at bytes[pos], or 0 when the
// bytes there are not a complete well-formed sequence.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos);

// Number of characters: each well-formed sequence counts one, and so does
// each byte that is not part of one.
std::size_t utf8_char_count(std::string_view bytes);

// The text's first `count` characters (counted as utf8_char_count does), or
// the whole text when it is shorter.
std::string_view utf8_first_chars(std::string_view bytes, std::size_t count);

// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF
// become U+FFFD, so the result is always well-formed.
void append_utf8(std::string& out, char32_t code_point);

// The code point of one whole well-formed sequence (as measured by
// utf8_sequence_length); U+FFFD for an empty or over-long input.
char32_t decode_code_point(std::string_view sequence);

}  // namespace quendrix::text
