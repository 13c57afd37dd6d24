#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/decimal.h"
#include "text/upper_case.h"
#include "text/white_space.h"

namespace quendrix {

using text::to_upper_full;
using text::trim_white_space;

// Appends one typed character as UTF-8.
void append_char(std::string& text, char32_t ch);

// Removes the last character (a whole UTF-8 sequence); nothing when empty.
void remove_last_char(std::string& text);

// A trimmed decimal such as "5", "5." or ".5", read without the locale. Only
// finite figures above zero count: an overflow, zero or a stray point give none.
std::optional<double> parse_positive_amount(std::string_view text);

// A signed 32-bit decimal: an optional "+" or "-", then digits only. None
// when the text is empty, holds anything else or does not fit.
inline std::optional<std::int32_t> parse_client_id(std::string_view text) {
  return text::parse_int32(text);
}

}  // namespace quendrix
