#include "app/keys/hotkeys.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/app.h"
#include "app/draw/figure_forms.h"
#include "app/keys/ended_stream_texts.h"
#include "app/keys/hotkey_text.h"
#include "app/keys/key_chord.h"
#include "app/keys/offset_price.h"
#include "app/orders/half_close.h"
#include "app/orders/position_fields.h"
#include "app/orders/quantity_bound.h"
#include "app/orders/quote_price.h"
#include "debug_log.h"
#include "state/debug_value_form.h"

namespace quendrix {
namespace {

constexpr std::string_view kNoQuotesFromIbkr =
    "IBKR gives no quotes here — price hotkeys do not work on IBKR";

// One limit order a hotkey sends at the quote.
struct HotkeyOrder {
  std::string_view action;  // for the debug line
  std::string_view label;   // starts the status texts
  bool buy;
  double quantity;
  std::optional<double> offset;
  // The status names the side ("Close ½ XAUUSD: BUY 1 @ ..."), as a close
  // may sell or buy.
  bool names_side = false;
};

// The position a close acts on: the highlighted one when it carries the
// symbol, else the symbol's only one. Several and none highlighted: nothing,
// as acting on the first would close what the trader did not choose.
const Position* close_target_or_status(App& app, std::string_view symbol) {
  if (const Position* chosen = app.selected_position(); chosen && chosen->symbol == symbol) {
    return chosen;
  }
  const Position* found = nullptr;
  std::size_t count = 0;
  for (const Position& position : app.app_state.positions) {
    if (position.symbol && *position.symbol == symbol && count++ == 0) found = &position;
  }
  if (count == 1) return found;
  app.status_line = count == 0 ? fmt::format("No open position in {}", symbol)
                               : fmt::format("{} positions in {} — select one", count, symbol);
  return nullptr;
}

// A configured quantity or offset may be anything TOML can write (nan, inf,
// -1, 1e25): such numbers never go out as an order.
std::optional<std::string> unsound_order_text(double quantity, double price,
                                              std::string_view symbol) {
  if (!(std::isfinite(quantity) && quantity > 0)) {
    return fmt::format("Order quantity {} is not a positive number — nothing sent",
                       number_text(quantity));
  }
  if (beyond_exact_quantity(quantity)) {
    return fmt::format("Order quantity {} is above {}, the largest sent exactly — nothing sent",
                       number_text(quantity), kLargestExactQuantityText);
  }
  if (!std::isfinite(price)) {
    return fmt::format("Limit price {} for {} is not a finite number — nothing sent",
                       number_text(price), symbol);
  }
  if (!(price > 0)) {
    return fmt::format("Limit price {} for {} is not above zero — nothing sent", number_text(price),
                       symbol);
  }
  return std::nullopt;
}

KeyOutcome send_at_quote(App& app, const std::string& symbol, const HotkeyOrder& order) {
  // The last quotes of an ended stream no longer follow the market.
  if (app.stream_ended) {
    app.status_line = kStaleQuotesStreamEnded;
    return KeyOutcome::Handled;
  }
  const std::optional<double> price = hotkey_price(app.app_state, symbol, order.buy, order.offset);
  if (!price) {
    // TWS sends this terminal no quotes: "r" cannot bring one.
    app.status_line = app.broker_label == "ibkr" ? std::string(kNoQuotesFromIbkr)
                                                 : fmt::format("No quote for {} — press r", symbol);
    return KeyOutcome::Handled;
  }
  if (auto refusal = unsound_order_text(order.quantity, *price, symbol)) {
    app.status_line = std::move(*refusal);
    return KeyOutcome::Handled;
  }
  // The symbol comes from the broker: keep it from forging log lines.
  debug_log("hotkey {} {} x{} @ {}", order.action, plain_text_form(symbol),
            number_text(order.quantity), number_text(*price));
  const Result<std::string> placed = app.broker_handle->place_order(
      app.shown_account(), symbol, order.buy ? "BUY" : "SELL", "LIMIT", order.quantity, *price,
      "DAY", std::nullopt, std::nullopt);
  if (!placed) {
    app.status_line = fmt::format("{} error: {}", order.label, placed.error().display());
    return KeyOutcome::BrokerCalled;
  }
  app.status_line =
      order.names_side
          ? fmt::format("{} {}: {} {} @ {} → {}", order.label, symbol, order.buy ? "BUY" : "SELL",
                        quantity_text(order.quantity), number_text(*price), *placed)
          : fmt::format("{} {} ×{} @ {} → {}", order.label, symbol, quantity_text(order.quantity),
                        number_text(*price), *placed);
  return KeyOutcome::BrokerCalled;
}

KeyOutcome limit_order(App& app, const std::string& symbol, const HotkeyBinding& binding,
                       bool buy) {
  return send_at_quote(app, symbol,
                       {.action = buy ? "limit_buy" : "limit_sell",
                        .label = buy ? "Buy" : "Sell",
                        .buy = buy,
                        .quantity = binding.quantity.value_or(1.0),
                        .offset = binding.price_offset});
}

// The step the platform trades the symbol's quantities in: the instrument's
// own, else the broker's.
std::optional<double> quantity_step(const App& app, std::string_view symbol) {
  for (const Instrument& instrument : app.app_state.instruments) {
    if (instrument.symbol == symbol && instrument.quantityIncrement) {
      return instrument.quantityIncrement;
    }
  }
  return app.broker_handle->quantity_step(symbol);
}

KeyOutcome close_half(App& app, const std::string& symbol) {
  const Position* position = close_target_or_status(app, symbol);
  if (!position) return KeyOutcome::Handled;
  const double held = position->quantity.value_or(0.0);
  const std::optional<double> half = half_close_quantity(held, quantity_step(app, symbol));
  if (!half) {
    app.status_line = fmt::format("No open position in {}", symbol);
    return KeyOutcome::Handled;
  }
  // A short position is bought back, at the ask.
  return send_at_quote(app, symbol,
                       {.action = "close_half",
                        .label = "Close ½",
                        .buy = held < 0,
                        .quantity = *half,
                        .offset = std::nullopt,
                        .names_side = true});
}

KeyOutcome close_whole(App& app, const std::string& symbol) {
  const Position* position = close_target_or_status(app, symbol);
  if (!position) return KeyOutcome::Handled;
  const std::string id = position_id(*position);
  debug_log("hotkey close_position {}", plain_text_form(symbol));
  const Result<std::string> closed =
      app.broker_handle->close_position(app.shown_account(), id, symbol);
  app.status_line = closed ? fmt::format("Closing {}", symbol)
                           : fmt::format("Close error: {}", closed.error().display());
  return KeyOutcome::BrokerCalled;
}

}  // namespace

std::optional<double> hotkey_price(const AppState& state, std::string_view symbol, bool buy,
                                   std::optional<double> offset) {
  const Quote* found = state.quotes.find(symbol);
  if (found == nullptr) return std::nullopt;
  const std::optional<double> price = side_or_last_price(*found, buy, priceable_figure);
  if (!price) return std::nullopt;
  return offset ? offset_price(*price, *offset) : *price;
}

KeyOutcome App::handle_hotkey(const term::KeyEvent& key) {
  // A held key must not send an order per repeat.
  if (key.kind != term::KeyKind::Press || !broker_handle) return KeyOutcome::Handled;
  const HotkeyBinding* binding = find_hotkey(app_config.hotkeys, key);
  if (!binding) return KeyOutcome::Handled;

  const std::string symbol = active_symbol.value_or("");
  if (symbol.empty()) {
    status_line = "No active symbol — navigate to a position or order first";
    return KeyOutcome::Handled;
  }
  const std::string_view action = binding->action;
  if (action == "limit_buy" || action == "limit_sell") {
    return limit_order(*this, symbol, *binding, action == "limit_buy");
  }
  if (action == "close_half") return close_half(*this, symbol);
  if (action == "close_position") return close_whole(*this, symbol);
  status_line = fmt::format("Unknown hotkey action: {}", action);
  return KeyOutcome::Handled;
}

}  // namespace quendrix
