#include "app/orders/half_close.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/keys/hotkey_text.h"

namespace quendrix {
namespace {

std::size_t decimals_of(double value) {
  const std::string text = shortest_decimal(value);
  const std::size_t point = text.find('.');
  return point == std::string::npos ? 0 : text.size() - point - 1;
}

// `count` steps at the step's own decimals, so 3 × 0.1 goes out as 0.3.
double steps_of(double count, double step) {
  const std::string text = fmt::format("{:.{}f}", count * step, decimals_of(step));
  double value = count * step;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::optional<double> half_close_quantity(double held, std::optional<double> step) {
  if (!std::isfinite(held) || held == 0.0) return std::nullopt;
  const double whole = std::fabs(held);
  const double half = whole / 2;
  if (!step || !std::isfinite(*step) || !(*step > 0.0)) return half;
  // Binary division leaves 0.3 / 0.1 just under 3: a hair of slack keeps
  // a half that is a whole number of steps whole.
  const double count = std::floor(half / *step * (1 + 1e-9));
  if (count < 1) return whole;
  return std::min(steps_of(count, *step), half);
}

}  // namespace quendrix
