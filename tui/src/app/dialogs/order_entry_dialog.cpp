#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "app/dialogs/text_input.h"
#include "app/orders/quote_price.h"

namespace quendrix {
namespace {

using term::KeyCode;
using term::KeyEvent;

bool is_text_field(OrderEntryField field) {
  return field == OrderEntryField::Symbol || field == OrderEntryField::Qty ||
         field == OrderEntryField::Price;
}

std::string* focused_text(OrderEntryForm& form) {
  switch (form.field) {
    case OrderEntryField::Symbol:
      return &form.symbol;
    case OrderEntryField::Qty:
      return &form.quantity;
    case OrderEntryField::Price:
      return &form.price;
    default:
      return nullptr;
  }
}

OrderEntryField next_field(OrderEntryField field) {
  switch (field) {
    case OrderEntryField::Symbol:
      return OrderEntryField::Qty;
    case OrderEntryField::Qty:
      return OrderEntryField::Price;
    case OrderEntryField::Price:
      return OrderEntryField::Side;
    case OrderEntryField::Side:
      return OrderEntryField::Type;
    case OrderEntryField::Type:
      return OrderEntryField::Tif;
    case OrderEntryField::Tif:
      break;
  }
  return OrderEntryField::Symbol;
}

OrderEntryField previous_field(OrderEntryField field) {
  switch (field) {
    case OrderEntryField::Symbol:
      return OrderEntryField::Tif;
    case OrderEntryField::Qty:
      return OrderEntryField::Symbol;
    case OrderEntryField::Price:
      return OrderEntryField::Qty;
    case OrderEntryField::Side:
      return OrderEntryField::Price;
    case OrderEntryField::Type:
      return OrderEntryField::Side;
    case OrderEntryField::Tif:
      break;
  }
  return OrderEntryField::Type;
}

char32_t symbol_char(char32_t ch) { return ch >= U'a' && ch <= U'z' ? ch - U'a' + U'A' : ch; }

bool is_amount_char(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U'.'; }

// Fills an empty price from the known quote of the exact symbol text.
void fill_price(OrderEntryForm& form, const AppState& state) {
  if (!form.price.empty() || form.symbol.empty()) return;
  const auto quote = state.quotes.find(form.symbol);
  if (quote == state.quotes.end()) return;
  // A figure that cannot be traded at never reaches the form.
  const auto value = side_or_last_price(quote->second, form.side == OrderSide::Buy,
                                        [](double price) { return std::isfinite(price); });
  if (value) form.price = fmt::format("{:.2f}", *value);
}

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

KeyOutcome App::open_order_entry(OrderSide side) {
  if (!broker_handle) {
    status_line = "Not connected — press c to connect";
    return KeyOutcome::Handled;
  }
  std::string symbol;
  if (focus == Focus::Orders) {
    if (const Order* row = order_row(orders_table.selected)) symbol = row->instrument.value_or("");
  } else if (positions_table.selected && *positions_table.selected < app_state.positions.size()) {
    symbol = app_state.positions[*positions_table.selected].symbol.value_or("");
  }
  if (symbol.empty() && active_symbol) symbol = *active_symbol;

  order_entry = OrderEntryForm{};
  order_entry.side = side;
  mode = Mode::OrderEntry;
  if (symbol.empty()) return KeyOutcome::Handled;
  order_entry.symbol = symbol;
  order_entry.field = OrderEntryField::Qty;
  fill_price(order_entry, app_state);
  (void)broker_handle->subscribe_quotes({symbol});
  return KeyOutcome::BrokerCalled;
}

namespace {

// The order the form describes, or the text that says why there is none.
struct OrderTicket {
  std::string symbol;
  double quantity = 0.0;
  std::optional<double> limit_price;
};

std::variant<OrderTicket, std::string> read_ticket(const OrderEntryForm& form) {
  OrderTicket ticket;
  ticket.symbol = to_upper_full(trim_white_space(form.symbol));
  if (ticket.symbol.empty()) return std::string("Enter symbol");
  const auto quantity = parse_positive_amount(form.quantity);
  if (!quantity) return std::string("Enter valid quantity");
  ticket.quantity = *quantity;
  if (form.order_type == OrderKind::Limit) {
    ticket.limit_price = parse_positive_amount(form.price);
    if (!ticket.limit_price) return std::string("Enter valid price");
  }
  return ticket;
}

KeyOutcome send_order(App& app) {
  OrderEntryForm& form = app.order_entry;
  auto ticket = read_ticket(form);
  if (auto* problem = std::get_if<std::string>(&ticket)) {
    form.message = std::move(*problem);
    return KeyOutcome::Handled;
  }
  const auto& order = std::get<OrderTicket>(ticket);
  if (!app.broker_handle) {
    form.message = "Not connected — press c to connect";
    return KeyOutcome::Handled;
  }
  auto sent = app.broker_handle->place_order(
      order.symbol, side_text(form.side), order_kind_text(form.order_type), order.quantity,
      order.limit_price, tif_text(form.tif), std::nullopt, std::nullopt);
  form.message = sent ? fmt::format("Sent: {}", *sent) : fmt::format("Error: {}", sent.error());
  return KeyOutcome::BrokerCalled;
}

}  // namespace

KeyOutcome App::order_entry_key(const KeyEvent& key) {
  OrderEntryForm& form = order_entry;
  KeyOutcome outcome = KeyOutcome::Handled;
  // Leaving the symbol field subscribes to what was typed there.
  const auto subscribe_typed_symbol = [&] {
    if (form.field == OrderEntryField::Symbol && !form.symbol.empty() && broker_handle) {
      (void)broker_handle->subscribe_quotes({form.symbol});
      outcome = KeyOutcome::BrokerCalled;
    }
  };
  switch (key.code) {
    case KeyCode::Esc:
      mode = Mode::Normal;
      return KeyOutcome::Handled;
    case KeyCode::Enter:
      return send_order(*this);
    case KeyCode::Tab:
      subscribe_typed_symbol();
      form.field = key.modifiers.shift ? previous_field(form.field) : next_field(form.field);
      break;
    case KeyCode::BackTab:
      subscribe_typed_symbol();
      form.field = previous_field(form.field);
      break;
    case KeyCode::Backspace:
      if (std::string* text = focused_text(form)) remove_last_char(*text);
      break;
    case KeyCode::Left:
    case KeyCode::Right:
      form.toggle();
      break;
    case KeyCode::Char:
      if (form.field == OrderEntryField::Symbol) {
        append_char(form.symbol, symbol_char(key.ch));
      } else if (is_text_field(form.field)) {
        if (is_amount_char(key.ch)) append_char(*focused_text(form), key.ch);
      } else if (key.ch == U' ') {
        form.toggle();
      }
      break;
    default:
      break;
  }
  fill_price(form, app_state);
  return outcome;
}

}  // namespace quendrix
