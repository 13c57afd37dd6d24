#include "app/app.h"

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
  for (const Order& order : app_state.orders) order_map.merge(order);
}

std::vector<Order> App::sorted_order_rows() const { return quendrix::sorted_order_rows(order_map); }

}  // namespace quendrix
