#pragma once

#include <cmath>
#include <optional>

#include "records/quote.h"

namespace quendrix {

// The price a buy (ask) or a sell (bid) is taken at, else the last price:
// the first of them that is present and `accepted`.
template <class Accepted>
std::optional<double> side_or_last_price(const Quote& quote, bool buy, Accepted accepted) {
  for (const std::optional<double>& price : {buy ? quote.ask : quote.bid, quote.last}) {
    if (price && accepted(*price)) return price;
  }
  return std::nullopt;
}

// A quote figure an order may be priced from: a zero, a negative or a
// non-finite figure is no price at all.
inline bool priceable_figure(double price) { return std::isfinite(price) && price > 0.0; }

inline std::optional<double> side_or_last_price(const Quote& quote, bool buy) {
  return side_or_last_price(quote, buy, [](double) { return true; });
}

}  // namespace quendrix
