#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendrix {

// A TOML basic string ("...") reading back to exactly `value`; absent when
// `value` is not UTF-8, which a TOML file cannot hold.
std::optional<std::string> toml_basic_string(std::string_view value);

// The shortest text reading back to the same double, always with a fraction
// part (1.0, 2.5e+20); inf, -inf and nan as TOML spells them.
std::string toml_float(double value);

}  // namespace quendrix
