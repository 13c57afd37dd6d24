#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendrix::text {

// A signed 32-bit decimal: an optional "+" or "-", then digits only. None
// when the text is empty, holds anything else or does not fit.
std::optional<std::int32_t> parse_int32(std::string_view text);
// The same within 64 bits.
std::optional<std::int64_t> parse_int64(std::string_view text);

// A whole text read as a 64-bit float, without the locale: an optional sign,
// digits with an optional fraction and exponent, or inf, infinity or nan in
// any letter case. None for anything else, surrounding spaces included.
std::optional<double> parse_double(std::string_view text);

}  // namespace quendrix::text
