/*
 * Builds the App and keeps its order and selection state. Orders from the state are merged into
 * order_map, and that map is reset whenever the current account changes. Table selections go by
 * identity and are turned into rows on demand. The active symbol changes only through
 * follow_active_symbol, which also subscribes to its quotes.
 */
#include "app/app.h"

#include <utility>

#include "debug_log.h"

namespace quendrix {

App App::create(Config config, AppServices services) {
  App app;
  app.refresh_ms = config.tui.refresh_ms;
  // The store is read when the dialog opens, off this thread.
  app.config_form = ConfigForm::from_config(config);
  // CredentialCalls exists only when a store is given. It is handed the App's waker, the same one
  // that ends the input wait.
  if (services.credentials) {
    app.credential_calls.emplace(services.credentials);
    app.credential_calls->wake(app.waker);
  }
  // config and services are moved only here, after from_config and services.credentials above have
  // read them.
  app.app_config = std::move(config);
  app.services = std::move(services);
  return app;
}

void App::merge_orders() {
  // The store empties its lists when another account becomes current: the
  // rows merged before are the account left.
  if (auto current = app_state.current_account_id(); current != order_map_account) {
    order_map.clear();
    order_map_account = std::move(current);
  }
  // If no orders arrived since the last pass, the map is left unchanged.
  if (app_state.orders.empty()) return;
  // std::exchange leaves app_state.orders empty, so the same orders are never merged twice.
  order_map.merge_all(std::exchange(app_state.orders, {}));
}

std::string App::shown_account() const { return app_state.current_account_id().value_or(""); }

std::vector<Order> App::sorted_order_rows() const { return quendrix::sorted_order_rows(order_map); }

void App::subscribe_quotes(const std::string& symbol) {
  app_state.quotes.keep(symbol);
  // The subscribe result is ignored. The symbol is still kept in the state, even without a
  // connection.
  if (broker_handle) (void)broker_handle->subscribe_quotes({symbol});
}

const Order* App::selected_order() const {
  return quendrix::selected_order(order_selection, order_map);
}

const Position* App::selected_position() const {
  return quendrix::selected_position(position_selection, app_state.positions);
}

std::optional<std::size_t> App::selected_order_row() const {
  return selected_row(order_selection, order_map);
}

std::optional<std::size_t> App::selected_position_row() const {
  return selected_row(position_selection, app_state.positions);
}

void App::select_order_row(std::optional<std::size_t> row) {
  select_row(order_selection, order_map, row);
}

void App::select_position_row(std::optional<std::size_t> row) {
  select_row(position_selection, app_state.positions, row);
}

std::optional<std::string> App::selected_symbol() const {
  // Any focus other than Orders reads the positions table.
  if (focus == Focus::Orders) {
    const Order* order = selected_order();
    return order != nullptr ? order->instrument : std::nullopt;
  }
  const Position* position = selected_position();
  return position != nullptr ? position->symbol : std::nullopt;
}

void App::drop_gone_selections() {
  drop_if_gone(order_selection, order_map);
  drop_if_gone(position_selection, app_state.positions);
}

void App::follow_active_symbol() {
  std::optional<std::string> candidate = selected_symbol();
  // With no selection, or the same symbol as before, the active symbol stays and no quotes are
  // requested again.
  if (!candidate || candidate == active_symbol) return;
  debug_log("active symbol → {}", *candidate);
  subscribe_quotes(*candidate);
  active_symbol = std::move(candidate);
}

}  // namespace quendrix
