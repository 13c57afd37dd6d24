#include "app/app.h"

#include <utility>

namespace quendrix {

App App::create(Config config, AppServices services) {
  App app;
  app.refresh_ms = config.tui.refresh_ms;
  if (services.credentials) {
    app.config_form = ConfigForm::from_config(config, *services.credentials);
  }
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
  if (app_state.orders.empty()) return;
  order_map.merge_all(std::exchange(app_state.orders, {}));
}

std::vector<Order> App::sorted_order_rows() const { return quendrix::sorted_order_rows(order_map); }

void App::subscribe_quotes(const std::string& symbol) {
  app_state.quotes.keep(symbol);
  if (broker_handle) (void)broker_handle->subscribe_quotes({symbol});
}

const Order* App::order_row(std::optional<std::size_t> row) const {
  if (!row || *row >= order_map.size()) return nullptr;
  return &order_map.row(*row);
}

}  // namespace quendrix
