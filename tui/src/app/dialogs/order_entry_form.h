#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendrix {

enum class OrderEntryField { Symbol, Qty, Price, Side, Type, Tif };
enum class OrderSide { Buy, Sell };
enum class OrderKind { Limit, Market };
enum class TimeInForce { Day, Gtc };

// "BUY"/"SELL", "LIMIT"/"MARKET", "DAY"/"GTC": the texts sent to brokers.
std::string_view side_text(OrderSide side);
std::string_view order_kind_text(OrderKind kind);
std::string_view tif_text(TimeInForce tif);

// The symbol and side a price was filled for from their quote.
struct PriceFillMark {
  std::string symbol;
  OrderSide side = OrderSide::Buy;

  friend bool operator==(const PriceFillMark&, const PriceFillMark&) = default;
};

// The order-entry dialog's form; a default-constructed form is the empty form.
struct OrderEntryForm {
  std::string symbol;
  std::string quantity;
  std::string price;
  std::string message;
  OrderSide side = OrderSide::Buy;
  OrderKind order_type = OrderKind::Limit;
  TimeInForce tif = TimeInForce::Day;
  OrderEntryField field = OrderEntryField::Symbol;
  // The trader edited the price since the form opened or its symbol last
  // changed: from then on the quote never fills it, not even when empty.
  bool price_edited = false;
  // Present while the price is the one the quote filled, for that symbol and
  // side; a change of either takes the price back.
  std::optional<PriceFillMark> price_filled_for;
  // The symbol is a row's or the active one, as the platform spells it;
  // typing into it makes it the trader's own.
  bool symbol_as_listed = false;
  // Why the row the symbol came from cannot be traded as it shows (the
  // broker's word); the symbol typed anew goes out all the same.
  std::optional<std::string> row_refusal;

  // Flips the focused toggle; does nothing on a text field.
  void toggle();

  // The fields in the order Tab visits them.
  std::span<const OrderEntryField> tab_order() const;
  // The focused field's text; none on a toggle.
  std::string* focused_text();
  // The character as the focused text takes it: a symbol in capitals (a to z),
  // a quantity or price as digits and a point.
  std::optional<char32_t> typed(char32_t ch) const;

  friend bool operator==(const OrderEntryForm&, const OrderEntryForm&) = default;
};

}  // namespace quendrix
