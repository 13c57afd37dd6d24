/*
 * Chooses the spelling a typed symbol goes out with. Its trimmed, upper-cased form is compared
 * with instruments, then positions, then order instruments.
 */
#include "app/dialogs/symbol_spelling.h"

#include <optional>

#include "app/dialogs/text_input.h"

namespace quendrix {

std::string sent_spelling(std::string_view typed, const AppState& state, const OrderMap& orders) {
  std::string upper = to_upper_full(trim_white_space(typed));
  std::optional<std::string> listed;
  bool exact = false;
  const auto consider = [&](const std::optional<std::string>& symbol) {
    if (exact || !symbol || symbol->empty()) return;
    // An exact match anywhere wins and stops the search. Otherwise the first case-insensitive
    // match is kept: typed "us30.cash" with "US30.cash" listed sends "US30.cash".
    if (*symbol == upper) {
      exact = true;
    } else if (!listed && to_upper_full(*symbol) == upper) {
      listed = *symbol;
    }
  };
  for (const Instrument& instrument : state.instruments) consider(instrument.symbol);
  for (const Position& position : state.positions) consider(position.symbol);
  for (const Order& order : orders.entries()) consider(order.instrument);
  if (exact || !listed) return upper;
  return *listed;
}

}  // namespace quendrix
