#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace quendrix {

// A quantity as held or sent: its shortest decimal text (0.25, 1.5, 10000,
// -3), so no other number is read off it.
std::string quantity_text(double quantity);

// A price at `precision` decimals when the platform gives one and that many
// show the figure whole (1.27650 at 5); else the shortest decimal text that
// reads back as it (1.08457, 1.2765, 412.35). Never rounded to another number.
std::string price_text(double price, std::optional<std::int32_t> precision = std::nullopt);

// The price precision the platform gives for `symbol`, if any.
std::optional<std::int32_t> symbol_precision(const AppState& state, std::string_view symbol);

}  // namespace quendrix
