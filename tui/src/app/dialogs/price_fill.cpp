/*
 * Fills the order-entry price from the latest quote and tracks whether the price is the filled one
 * or the trader's own. fill_price first clears a price whose PriceFillMark no longer matches the
 * symbol and side, then fills an empty price through filled_text and price_text. note_edited and
 * take_back_filled_price, which order_entry_key calls around each key, set price_edited and
 * price_filled_for, and fill_price reads both.
 */
#include "app/dialogs/price_fill.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/dialogs/text_input.h"
#include "app/keys/hotkey_text.h"
#include "app/orders/quote_price.h"

namespace quendrix {
namespace {

std::optional<std::int32_t> precision_of(const std::vector<Instrument>& instruments,
                                         std::string_view symbol) {
  // The first instrument whose symbol matches the exact text wins; case is not folded.
  for (const Instrument& instrument : instruments) {
    if (instrument.symbol == symbol) return instrument.precision;
  }
  return std::nullopt;
}

std::size_t decimals_of(std::string_view text) {
  const std::size_t point = text.find('.');
  // For example, "1.2500" gives 4 and "12" gives 0.
  return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

void drop_trailing_zeros(std::string& text) {
  if (text.find('.') == std::string::npos) return;
  // "1.2500" becomes "1.25" and "3.000" becomes "3"; text without a point keeps its zeros, so
  // "100" stays.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
}

// A tradable figure as the fill writes it: its shortest decimal text,
// rounded to `precision` decimals when it has more. None when the send would
// refuse the text (a figure rounded to zero).
std::optional<std::string> price_text(double figure, std::optional<std::int32_t> precision) {
  std::string text = shortest_decimal(figure);
  // Rounding happens only when there are more decimals than the precision. Figure 1.23456 with
  // precision 2 gives "1.23", while 1.2 with precision 4 stays "1.2"; a negative precision is
  // ignored.
  if (precision && *precision >= 0 && decimals_of(text) > static_cast<std::size_t>(*precision)) {
    text = fmt::format("{:.{}f}", figure, *precision);
    drop_trailing_zeros(text);
  }
  // For example, 0.004 at precision 2 rounds to "0.00", which trims to "0"; that is refused, so
  // there is no text.
  if (!parse_positive_amount(text)) return std::nullopt;
  return text;
}

std::optional<std::string> filled_text(const OrderEntryForm& form, const AppState& state) {
  const Quote* quote = state.quotes.find(form.symbol);
  if (quote == nullptr) return std::nullopt;
  std::optional<std::string> text;
  // The callback writes text only for a priceable figure and returns whether text came out.
  side_or_last_price(*quote, form.side == OrderSide::Buy, [&](double figure) {
    if (!priceable_figure(figure)) return false;
    text = price_text(figure, precision_of(state.instruments, form.symbol));
    return text.has_value();
  });
  return text;
}

}  // namespace

void fill_price(OrderEntryForm& form, const AppState& state, bool quotes_live) {
  if (form.price_edited) return;
  const PriceFillMark now{form.symbol, form.side};
  // A mark for another symbol or side means the filled price no longer applies, so it is cleared
  // before any refill.
  if (form.price_filled_for && *form.price_filled_for != now) {
    form.price.clear();
    form.price_filled_for.reset();
  }
  // A non-empty price here is either still valid or typed by the trader; it is kept.
  if (!quotes_live || !form.price.empty() || form.symbol.empty()) return;
  if (auto text = filled_text(form, state)) {
    form.price = std::move(*text);
    form.price_filled_for = now;
  }
}

void note_edited(OrderEntryForm& form, OrderEntryField field) {
  // `field` is the field focused before the key. A price emptied by Backspace still counts as
  // edited.
  if (field == OrderEntryField::Price) {
    form.price_edited = true;
    form.price_filled_for.reset();
  }
  if (field == OrderEntryField::Symbol) {
    form.price_edited = false;
    form.symbol_as_listed = false;
    form.row_refusal.reset();
  }
}

void take_back_filled_price(OrderEntryForm& form, const term::KeyEvent& key) {
  if (form.field != OrderEntryField::Price || form.price_edited || !form.price_filled_for) return;
  // Only character keys take the price back; Backspace still edits the filled text.
  if (key.code != term::KeyCode::Char) return;
  form.price.clear();
  form.price_filled_for.reset();
}

}  // namespace quendrix
