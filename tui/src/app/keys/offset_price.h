#pragma once

namespace quendrix {

// The quote plus the offset at the decimals of the two (the more of them):
// 2331.05 + 0.05 is 2331.1, not the 2331.1000000000004 of binary addition,
// so the price sent stays on the quote's grid.
double offset_price(double quote, double offset);

}  // namespace quendrix
