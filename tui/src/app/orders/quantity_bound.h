#pragma once

#include <string_view>

namespace quendrix {

// The largest quantity an order takes: every whole number up to it is held
// exactly by a double (2^53 - 1) and fits the wire's 64-bit integers, so what
// goes out is what was written. Beyond it neighbouring quantities merge.
inline constexpr double kLargestExactQuantity = 9007199254740991.0;
inline constexpr std::string_view kLargestExactQuantityText = "9007199254740991";

constexpr bool beyond_exact_quantity(double quantity) { return quantity > kLargestExactQuantity; }

}  // namespace quendrix
