#pragma once

#include <optional>

namespace quendrix {

// What close_half sends for a position holding `held`: half of it, rounded
// down to a whole number of `step`s when there is a step, else the whole
// position when that half rounds to nothing. Never more than the position;
// none for a flat or non-finite holding.
std::optional<double> half_close_quantity(double held, std::optional<double> step);

}  // namespace quendrix
