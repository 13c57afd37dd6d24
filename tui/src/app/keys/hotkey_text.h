#pragma once

#include <cstddef>
#include <string>

namespace quendrix {

// The shortest plain decimal text that reads back as the same double, never
// in exponent form: 1, 2.5, 0.00001, 10000000000000000; NaN, inf, -inf.
std::string shortest_decimal(double value);

// shortest_decimal, unless that runs past kLongestPlainNumber characters:
// then the shortest exponent form (1e+308), so a wild figure stays readable.
inline constexpr std::size_t kLongestPlainNumber = 24;
std::string number_text(double value);

}  // namespace quendrix
