#include "app/dialogs/price_fill.h"

#include <cmath>

#include <fmt/format.h>

#include "app/orders/quote_price.h"

namespace quendrix {

void fill_price(OrderEntryForm& form, const QuoteBook& quotes) {
  if (form.price_edited || !form.price.empty() || form.symbol.empty()) return;
  const Quote* quote = quotes.find(form.symbol);
  if (quote == nullptr) return;
  // A figure that cannot be traded at never reaches the form.
  const auto value = side_or_last_price(*quote, form.side == OrderSide::Buy,
                                        [](double price) { return std::isfinite(price); });
  if (value) form.price = fmt::format("{:.2f}", *value);
}

void note_edited(OrderEntryForm& form, OrderEntryField field) {
  if (field == OrderEntryField::Price) form.price_edited = true;
  if (field == OrderEntryField::Symbol) form.price_edited = false;
}

}  // namespace quendrix
