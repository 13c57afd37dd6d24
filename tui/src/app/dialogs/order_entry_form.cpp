/*
 * Gives the order-entry form the behaviour apply_form_key relies on: which toggle flips, the Tab
 * order, which fields hold text and which characters they take. It also supplies the texts sent to
 * brokers for side, kind and time in force.
 */
#include "app/dialogs/order_entry_form.h"

#include <array>

namespace quendrix {
namespace {

// Only ASCII a to z are upper-cased; any other character, such as 'é', passes unchanged.
char32_t symbol_char(char32_t ch) { return ch >= U'a' && ch <= U'z' ? ch - U'a' + U'A' : ch; }

// A stray point is allowed here; "1.2.3" can be typed, but parse_positive_amount refuses it when
// the order is sent.
bool is_amount_char(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U'.'; }

}  // namespace

std::string_view side_text(OrderSide side) { return side == OrderSide::Buy ? "BUY" : "SELL"; }

std::string_view order_kind_text(OrderKind kind) {
  return kind == OrderKind::Limit ? "LIMIT" : "MARKET";
}

std::string_view tif_text(TimeInForce tif) { return tif == TimeInForce::Day ? "DAY" : "GTC"; }

void OrderEntryForm::toggle() {
  switch (field) {
    case OrderEntryField::Side:
      side = side == OrderSide::Buy ? OrderSide::Sell : OrderSide::Buy;
      break;
    case OrderEntryField::Type:
      order_type = order_type == OrderKind::Limit ? OrderKind::Market : OrderKind::Limit;
      break;
    case OrderEntryField::Tif:
      tif = tif == TimeInForce::Day ? TimeInForce::Gtc : TimeInForce::Day;
      break;
    default:
      break;
  }
}

std::span<const OrderEntryField> OrderEntryForm::tab_order() const {
  using F = OrderEntryField;
  // The array is static, so the returned span stays valid after the call.
  static constexpr std::array order{F::Symbol, F::Qty, F::Price, F::Side, F::Type, F::Tif};
  return order;
}

std::string* OrderEntryForm::focused_text() {
  switch (field) {
    case OrderEntryField::Symbol:
      return &symbol;
    case OrderEntryField::Qty:
      return &quantity;
    case OrderEntryField::Price:
      return &price;
    default:
      return nullptr;
  }
}

std::optional<char32_t> OrderEntryForm::typed(char32_t ch) const {
  // This is reached only for a text field, because apply_form_key asks focused_text first. The
  // symbol takes every character; quantity and price take only digits and a point.
  if (field == OrderEntryField::Symbol) return symbol_char(ch);
  if (is_amount_char(ch)) return ch;
  return std::nullopt;
}

}  // namespace quendrix
