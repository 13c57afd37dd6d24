#pragma once

#include <optional>
#include <string_view>

#include "state/app_state.h"

namespace quendrix {

// The limit price a hotkey trades at: the ask when buying, the bid when
// selling, else the last price (each only when above zero), plus the offset
// at the decimals of the two; none without such a quote.
std::optional<double> hotkey_price(const AppState& state, std::string_view symbol, bool buy,
                                   std::optional<double> offset);

}  // namespace quendrix
