/*
 * Handles a hotkey press: App::handle_hotkey finds the first binding matching the key, takes the
 * active symbol, and runs a limit buy or sell, a half close, or a whole close. Limit orders and
 * half closes are priced by hotkey_price from the symbol's quote, then pass unsound_order_text
 * before place_order goes to the broker. Whole closes go to close_position with the position's id
 * and skip pricing. Every outcome, refusal, broker error or success, is written to status_line.
 */
#include "app/hotkeys.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/app.h"
#include "app/hotkey_text.h"
#include "app/key_spec.h"
#include "debug_log.h"
#include "state/debug_value_form.h"

namespace quendrix {
namespace {

// One limit order a hotkey sends.
struct HotkeyOrder {
  std::string_view action;  // for the debug line
  // The side word passed to place_order, "BUY" or "SELL".
  std::string_view side;
  std::string_view label;  // starts the status texts
  double quantity;
  double price;
};

// The first position whose symbol equals `symbol`; positions with no symbol are skipped, and
// nullptr means none matched.
const Position* position_in(const AppState& state, std::string_view symbol) {
  for (const Position& position : state.positions) {
    if (position.symbol && *position.symbol == symbol) return &position;
  }
  return nullptr;
}

// The uid first, else the position key's code, else an empty string, which is still passed on to
// close_position.
std::string position_id(const Position& position) {
  if (position.uid) return *position.uid;
  if (position.positionKey && position.positionKey->positionCode) {
    return *position.positionKey->positionCode;
  }
  return {};
}

// A configured quantity or offset may be anything TOML can write (nan, inf,
// -1): such numbers never go out as an order.
std::optional<std::string> unsound_order_text(const HotkeyOrder& order, std::string_view symbol) {
  // NaN fails both tests, so a quantity of nan, inf, 0 or -1 is refused before the price is looked
  // at.
  if (!(std::isfinite(order.quantity) && order.quantity > 0)) {
    return fmt::format("Order quantity {} is not a positive number — nothing sent",
                       shortest_decimal(order.quantity));
  }
  // A price made infinite or NaN, for instance by an inf offset added to a quote, is refused here.
  if (!std::isfinite(order.price)) {
    return fmt::format("Limit price {} for {} is not a finite number — nothing sent",
                       shortest_decimal(order.price), symbol);
  }
  return std::nullopt;
}

void send_limit_order(App& app, const std::string& symbol, const HotkeyOrder& order) {
  // A refusal only sets the status line; the broker is not called.
  if (auto refusal = unsound_order_text(order, symbol)) {
    app.status_line = std::move(*refusal);
    return;
  }
  // The symbol comes from the broker: keep it from forging log lines.
  debug_log("hotkey {} {} x{} @ {:.2f}", order.action, plain_text_form(symbol),
            shortest_decimal(order.quantity), order.price);
  const Result<std::string> placed = app.broker_handle->place_order(
      symbol, order.side, "LIMIT", order.quantity, order.price, "DAY", std::nullopt, std::nullopt);
  if (!placed) {
    app.status_line = fmt::format("{} error: {}", order.label, placed.error().display());
    return;
  }
  // whole_quantity truncates toward zero for the status text: a quantity of 2.5 is sent as 2.5 but
  // shown as ×2.
  app.status_line = fmt::format("{} {} ×{} @ {:.2f} → {}", order.label, symbol,
                                whole_quantity(order.quantity), order.price, *placed);
}

std::string no_quote_text(std::string_view symbol) {
  return fmt::format("No quote for {} — press r", symbol);
}

std::string no_position_text(std::string_view symbol) {
  return fmt::format("No open position in {}", symbol);
}

void limit_order(App& app, const std::string& symbol, const HotkeyBinding& binding, bool buy) {
  // The binding's offset moves the quote price; a binding with no quantity sends 1.
  const std::optional<double> price =
      hotkey_price(app.app_state, symbol, buy, binding.price_offset);
  if (!price) {
    app.status_line = no_quote_text(symbol);
    return;
  }
  send_limit_order(app, symbol,
                   {.action = buy ? "limit_buy" : "limit_sell",
                    .side = buy ? "BUY" : "SELL",
                    .label = buy ? "Buy" : "Sell",
                    .quantity = binding.quantity.value_or(1.0),
                    .price = *price});
}

void close_half(App& app, const std::string& symbol) {
  const Position* position = position_in(app.app_state, symbol);
  if (!position) {
    app.status_line = no_position_text(symbol);
    return;
  }
  const double held = position->quantity.value_or(0.0);
  // Half the held size, but never under 1: 7 held gives 3.5, 1 held gives 1, and an absent
  // quantity counts as 0 and gives 1.
  const double half = std::abs(held) * 0.5 > 1.0 ? std::abs(held) * 0.5 : 1.0;
  // A short position is bought back, at the ask.
  const bool buy = held < 0;
  // A half close trades at the plain quote, with no offset.
  const std::optional<double> price = hotkey_price(app.app_state, symbol, buy, std::nullopt);
  if (!price) {
    app.status_line = no_quote_text(symbol);
    return;
  }
  send_limit_order(app, symbol,
                   {.action = "close_half",
                    .side = buy ? "BUY" : "SELL",
                    .label = "Close ½",
                    .quantity = half,
                    .price = *price});
}

void close_whole(App& app, const std::string& symbol) {
  const Position* position = position_in(app.app_state, symbol);
  if (!position) {
    app.status_line = no_position_text(symbol);
    return;
  }
  const std::string id = position_id(*position);
  debug_log("hotkey close_position {}", plain_text_form(symbol));
  const Result<std::string> closed = app.broker_handle->close_position(id, symbol);
  // On success the status names only the symbol; the broker's returned text is not shown.
  app.status_line = closed ? fmt::format("Closing {}", symbol)
                           : fmt::format("Close error: {}", closed.error().display());
}

}  // namespace

std::optional<double> hotkey_price(const AppState& state, std::string_view symbol, bool buy,
                                   std::optional<double> offset) {
  const auto found = state.quotes.find(std::string(symbol));
  if (found == state.quotes.end()) return std::nullopt;
  const Quote& quote = found->second;
  // Example: a sell with bid 100.5 and offset -0.25 prices at 100.25; with no bid it falls back to
  // last.
  std::optional<double> price = buy ? quote.ask : quote.bid;
  if (!price) price = quote.last;
  if (!price) return std::nullopt;
  return offset ? *price + *offset : *price;
}

void App::handle_hotkey(const term::KeyEvent& key) {
  // A held key must not send an order per repeat.
  if (key.kind != term::KeyKind::Press || !broker_handle) return;
  // The first binding in configuration order whose key matches wins.
  const HotkeyBinding* binding = find_hotkey(app_config.hotkeys, key);
  if (!binding) return;

  // An absent active symbol and an empty one are refused alike.
  const std::string symbol = active_symbol.value_or("");
  if (symbol.empty()) {
    status_line = "No active symbol — navigate to a position or order first";
    return;
  }
  const std::string_view action = binding->action;
  // Actions are compared as exact strings; any other action only reports itself on the status
  // line.
  if (action == "limit_buy" || action == "limit_sell") {
    limit_order(*this, symbol, *binding, action == "limit_buy");
  } else if (action == "close_half") {
    close_half(*this, symbol);
  } else if (action == "close_position") {
    close_whole(*this, symbol);
  } else {
    status_line = fmt::format("Unknown hotkey action: {}", action);
  }
}

}  // namespace quendrix
