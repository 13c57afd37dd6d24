/*
 * Opens the order-entry dialog, routes its keys and sends the order it describes. open_order_entry
 * fills the form from the chosen row or the active symbol and records any broker refusal for that
 * row. order_entry_key runs take_back_filled_price before the shared form keys, then note_edited
 * and fill_price after them, so the price follows the symbol and side. On Enter, read_ticket turns
 * the form's texts into a symbol, a quantity and an optional limit price, or into the message that
 * explains why it cannot. send_order then passes the ticket to the broker and shows the answer in
 * the form's message.
 */
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "app/dialogs/form_keys.h"
#include "app/dialogs/price_fill.h"
#include "app/dialogs/symbol_spelling.h"
#include "app/dialogs/text_input.h"
#include "app/orders/quantity_bound.h"

namespace quendrix {

namespace {

// The broker's reason an order from the focused table's chosen row would
// trade another instrument; none without a row or a reason.
std::optional<std::string> chosen_row_refusal(const App& app) {
  // The Orders focus reads the selected order; any other focus reads the selected position.
  if (app.focus == Focus::Orders) {
    const Order* order = app.selected_order();
    return order ? app.broker_handle->row_order_refusal(*order) : std::nullopt;
  }
  const Position* position = app.selected_position();
  return position ? app.broker_handle->row_order_refusal(*position) : std::nullopt;
}

}  // namespace

KeyOutcome App::open_order_entry(OrderSide side) {
  if (!broker_handle) {
    status_line = "Not connected — press c to connect";
    return KeyOutcome::Handled;
  }
  std::string symbol = selected_symbol().value_or("");
  std::optional<std::string> row_refusal;
  // The refusal is looked up only for a symbol from the chosen row, so a symbol taken from
  // active_symbol never carries a row refusal.
  if (!symbol.empty()) row_refusal = chosen_row_refusal(*this);
  if (symbol.empty() && active_symbol) symbol = *active_symbol;

  // The whole form is reset, so nothing from an earlier ticket remains; the side and the refusal
  // are set on the fresh form.
  order_entry = OrderEntryForm{};
  order_entry.side = side;
  order_entry.row_refusal = std::move(row_refusal);
  mode = Mode::OrderEntry;
  // Without a symbol the dialog opens on the Symbol field with no subscription and no broker call.
  if (symbol.empty()) return KeyOutcome::Handled;
  order_entry.symbol = symbol;
  order_entry.symbol_as_listed = true;
  order_entry.field = OrderEntryField::Qty;
  // A quote already in the state can fill the price at once; after the stream has ended nothing is
  // filled.
  fill_price(order_entry, app_state, !stream_ended);
  subscribe_quotes(symbol);
  return KeyOutcome::BrokerCalled;
}

namespace {

// The order the form describes, or the text that says why there is none.
struct OrderTicket {
  std::string symbol;
  double quantity = 0.0;
  std::optional<double> limit_price;
};

std::variant<OrderTicket, std::string> read_ticket(const App& app) {
  const OrderEntryForm& form = app.order_entry;
  // The checks run in order, and the first failure's text is returned. The refusal counts only
  // while the symbol is still the listed one, because typing into it clears both (note_edited).
  if (form.symbol_as_listed && form.row_refusal) return *form.row_refusal;
  OrderTicket ticket;
  // A row's symbol goes out as the platform wrote it; a typed one is matched.
  ticket.symbol = form.symbol_as_listed ? form.symbol
                                        : sent_spelling(form.symbol, app.app_state, app.order_map);
  if (ticket.symbol.empty()) return std::string("Enter symbol");
  const auto quantity = parse_positive_amount(form.quantity);
  if (!quantity) return std::string("Enter valid quantity");
  if (beyond_exact_quantity(*quantity)) {
    return fmt::format("Quantity above {} cannot be sent exactly", kLargestExactQuantityText);
  }
  ticket.quantity = *quantity;
  // A market order sends no price, whatever the price field holds.
  if (form.order_type == OrderKind::Limit) {
    ticket.limit_price = parse_positive_amount(form.price);
    if (!ticket.limit_price) return std::string("Enter valid price");
  }
  return ticket;
}

KeyOutcome send_order(App& app) {
  OrderEntryForm& form = app.order_entry;
  auto ticket = read_ticket(app);
  if (auto* problem = std::get_if<std::string>(&ticket)) {
    form.message = std::move(*problem);
    return KeyOutcome::Handled;
  }
  const auto& order = std::get<OrderTicket>(ticket);
  // The form is checked before the connection, so form errors show even when disconnected.
  if (!app.broker_handle) {
    form.message = "Not connected — press c to connect";
    return KeyOutcome::Handled;
  }
  auto sent = app.broker_handle->place_order(
      app.shown_account(), order.symbol, side_text(form.side), order_kind_text(form.order_type),
      order.quantity, order.limit_price, tif_text(form.tif), std::nullopt, std::nullopt);
  // show_order_refusal later replaces a "Sent: Order <id> submitted" message when that order turns
  // out rejected or cancelled.
  form.message = sent ? fmt::format("Sent: {}", *sent) : fmt::format("Error: {}", sent.error());
  return KeyOutcome::BrokerCalled;
}

}  // namespace

KeyOutcome App::order_entry_key(const term::KeyEvent& key) {
  OrderEntryForm& form = order_entry;
  // This is the field before the key. Tab changes form.field, and note_edited needs the field the
  // text went to.
  const OrderEntryField left = form.field;
  KeyOutcome outcome = KeyOutcome::Handled;
  // This must run before apply_form_key, so that a typed character replaces a filled price instead
  // of extending it.
  take_back_filled_price(form, key);
  switch (apply_form_key(form, key)) {
    case FormKey::Close:
      mode = Mode::Normal;
      return KeyOutcome::Handled;
    case FormKey::Submit:
      return send_order(*this);
    case FormKey::FocusMoved:
      // Leaving the symbol field subscribes to what was typed there.
      if (left == OrderEntryField::Symbol && !form.symbol.empty() && broker_handle) {
        subscribe_quotes(form.symbol);
        outcome = KeyOutcome::BrokerCalled;
      }
      break;
    case FormKey::Edited:
      note_edited(form, left);
      break;
    case FormKey::Other:
      break;
  }
  // This runs after every key except Close and Submit: a changed symbol or side takes back a
  // filled price and fills it anew.
  fill_price(form, app_state, !stream_ended);
  return outcome;
}

}  // namespace quendrix
