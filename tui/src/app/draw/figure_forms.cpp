#include "app/draw/figure_forms.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/keys/hotkey_text.h"
#include "text/shortest_number.h"

namespace quendrix {
namespace {

// Past this many decimals a precision is not the platform's own.
constexpr std::int32_t kMostPriceDecimals = 12;

// Digits after the point the shortest text of a finite `value` needs.
int needed_decimals(double value) {
  if (value == 0.0) return 0;
  const text::ShortestDigits d = text::shortest_digits(std::fabs(value));
  return std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent);
}

}  // namespace

std::string quantity_text(double quantity) { return number_text(quantity); }

std::string price_text(double price, std::optional<std::int32_t> precision) {
  if (!std::isfinite(price) || !precision || *precision < 0 || *precision > kMostPriceDecimals ||
      needed_decimals(price) > *precision) {
    return number_text(price);
  }
  std::string fixed = fmt::format("{:.{}f}", price, *precision);
  return fixed.size() <= kLongestPlainNumber ? fixed : number_text(price);
}

std::optional<std::int32_t> symbol_precision(const AppState& state, std::string_view symbol) {
  const Instrument* instrument = state.instrument_slots.find(state.instruments, symbol);
  return instrument ? instrument->precision : std::nullopt;
}

}  // namespace quendrix
