#include <string>
#include <utility>

#include "app/app.h"
#include "app/draw/broker_kind_label.h"
#include "app/keys/ended_stream_texts.h"
#include "app/loop/connect_worker.h"
#include "app/loop/credential_answers.h"
#include "app/orders/book_release.h"
#include "app/orders/position_fields.h"
#include "debug_log.h"

namespace quendrix {
namespace {

constexpr std::string_view kNotConnected = "Not connected";

std::size_t focused_rows(const App& app) {
  return app.focus == Focus::Positions ? app.app_state.positions.size() : app.order_map.size();
}

std::optional<std::size_t> focused_row(const App& app) {
  return app.focus == Focus::Positions ? app.selected_position_row() : app.selected_order_row();
}

// The trader moves the selection: the row is chosen by its identity, and the
// active symbol follows it.
void select_focused_row(App& app, std::size_t row) {
  if (app.focus == Focus::Positions) {
    app.select_position_row(row);
  } else {
    app.select_order_row(row);
  }
  app.follow_active_symbol();
}

void previous_row(App& app) {
  const std::size_t rows = focused_rows(app);
  if (rows == 0) return;
  const std::size_t current = focused_row(app).value_or(0);
  select_focused_row(app, current == 0 ? rows - 1 : current - 1);
}

void next_row(App& app) {
  const std::size_t rows = focused_rows(app);
  if (rows == 0) return;
  select_focused_row(app, (focused_row(app).value_or(0) + 1) % rows);
}

void switch_focus(App& app) {
  app.focus = app.focus == Focus::Positions ? Focus::Orders : Focus::Positions;
  if (!focused_row(app) && focused_rows(app) > 0) {
    select_focused_row(app, 0);
  } else {
    app.follow_active_symbol();
  }
}

// The dialog shows at once; the store's answer fills the user name and
// password when it comes.
void open_configuration(App& app) {
  app.config_form = ConfigForm::from_config(app.app_config);
  app.mode = Mode::Configuration;
  ask_form_credentials(app);
}

void open_account_switch(App& app) {
  if (!app.broker_handle) {
    app.status_line = kNotConnected;
    return;
  }
  // The switched account's state would come on the ended stream: the screen
  // would go on showing the old account while orders went to the new one.
  if (app.stream_ended) {
    app.status_line = kNoSwitchStreamEnded;
    return;
  }
  const auto& accounts = app.app_state.accounts;
  if (accounts.empty()) {
    app.status_line = "No accounts available";
    return;
  }
  if (auto current = app.app_state.current_account_id()) app.switcher_account = std::move(current);
  app.mode = Mode::SwitchAccount;
}

void connect(App& app) {
  if (app.broker_handle || app.connecting) {
    app.status_line = "Already connected — press d to disconnect";
    return;
  }
  app.connecting = true;
  app.status_line =
      fmt::format("Connecting to {}…", broker_kind_label(app.app_config.broker.broker_type));
  auto [sender, receiver] = sync::make_channel<ConnectResult>();
  app.session_allow_live = app.app_config.account.allow_live;
  auto started = start_connect_worker(std::move(sender), app.app_config, app.services.connect);
  if (!started) {
    // No worker will answer: the receiver would only report the closed channel.
    app.connecting = false;
    app.status_line =
        fmt::format("Connection failed: could not start the connect thread: {}", started.error());
    return;
  }
  app.connect_rx = std::move(receiver);
}

// Applies the broker's positions and open orders, both read by one
// deadline; false (with the error in the status line, the shown lists as
// they were) when either call fails.
bool refresh_lists(App& app, Broker& broker) {
  const std::string account = app.app_state.current_account_id().value_or("");
  const ListDeadline deadline = std::chrono::steady_clock::now() + app.refresh_bound;
  auto positions = broker.positions(deadline);
  auto orders = positions ? broker.open_orders(deadline) : std::unexpected(positions.error());
  if (!orders) {
    app.status_line = fmt::format("Refresh error: {}", orders.error());
    return false;
  }
  app.app_state.apply(StateEvent::Positions{account, std::move(*positions)});
  if (app.order_log_tx) submit_orders(*app.order_log_tx, account, *orders);
  app.app_state.apply(StateEvent::Orders{account, std::move(*orders)});
  app.merge_orders();
  app.drop_gone_selections();
  return true;
}

// The order history and a pushing broker's lists come on the event stream:
// once it has ended, only lists the broker reads on request are refreshed.
KeyOutcome refresh_after_stream_end(App& app, Broker& broker) {
  if (!broker.lists_positions_and_orders()) {
    app.status_line = kNothingRefreshedStreamEnded;
    return KeyOutcome::Handled;
  }
  if (refresh_lists(app, broker)) app.status_line = kListsRefreshedStreamEnded;
  return KeyOutcome::BrokerCalled;
}

KeyOutcome refresh(App& app) {
  if (!app.broker_handle) {
    app.status_line = kNotConnected;
    return KeyOutcome::Handled;
  }
  Broker& broker = *app.broker_handle;
  if (app.stream_ended) return refresh_after_stream_end(app, broker);
  // A broker that only pushes positions and orders would answer with empty
  // lists: what it pushed stays.
  if (broker.lists_positions_and_orders() && !refresh_lists(app, broker)) {
    return KeyOutcome::BrokerCalled;
  }
  const auto [from_ms, to_ms] = order_history_window();
  if (auto history = broker.request_order_history(from_ms, to_ms); !history) {
    debug_log("request_order_history failed: {}", history.error());
  }
  app.status_line = "Refreshed";
  return KeyOutcome::BrokerCalled;
}

KeyOutcome cancel_selected_order(App& app) {
  const Order* row = app.selected_order();
  if (row == nullptr) {
    app.status_line = "No order selected — use ↑↓ to select";
    return KeyOutcome::Handled;
  }
  const Order order = *row;
  if (is_done_status(order.status)) {
    app.status_line = fmt::format("Order already {}", *order.status);
    return KeyOutcome::Handled;
  }
  const std::string account = app.shown_account();
  const std::optional<std::string>& id = order.orderChainId ? order.orderChainId : order.orderId;
  if (!id || id->empty()) {
    app.status_line = "No order ID";
    return KeyOutcome::Handled;
  }
  auto cancelled = app.broker_handle->cancel_order(account, *id);
  app.status_line = cancelled ? fmt::format("Cancelling {}", *id)
                              : fmt::format("Cancel error: {}", cancelled.error());
  return KeyOutcome::BrokerCalled;
}

KeyOutcome close_selected_position(App& app) {
  const Position* selected = app.selected_position();
  if (selected == nullptr) {
    app.status_line = "No position selected — use ↑↓ to select";
    return KeyOutcome::Handled;
  }
  const Position& position = *selected;
  const std::optional<std::string> symbol = position_symbol(position);
  if (!symbol || symbol->empty()) {
    app.status_line = "No symbol for position";
    return KeyOutcome::Handled;
  }
  auto closed =
      app.broker_handle->close_position(app.shown_account(), position_id(position), *symbol);
  app.status_line =
      closed ? fmt::format("Closing {}", *symbol) : fmt::format("Close error: {}", closed.error());
  return KeyOutcome::BrokerCalled;
}

KeyOutcome cancel_or_close(App& app) {
  if (!app.broker_handle) {
    app.status_line = kNotConnected;
    return KeyOutcome::Handled;
  }
  return app.focus == Focus::Orders ? cancel_selected_order(app) : close_selected_position(app);
}

// "d": the held broker is told to disconnect; a connect under way is only forgotten.
KeyOutcome disconnect_key(App& app) {
  if (!app.broker_handle && !app.connecting) {
    app.status_line = kNotConnected;
    return KeyOutcome::Handled;
  }
  const bool held = app.broker_handle != nullptr;
  app.disconnect();
  return broker_called_if(held);
}

}  // namespace

KeyOutcome App::handle_key(const term::KeyEvent& key) {
  switch (key.code) {
    case term::KeyCode::Up:
      previous_row(*this);
      return KeyOutcome::Handled;
    case term::KeyCode::Down:
      next_row(*this);
      return KeyOutcome::Handled;
    case term::KeyCode::Tab:
      switch_focus(*this);
      return KeyOutcome::Handled;
    case term::KeyCode::Esc:
      open_configuration(*this);
      return KeyOutcome::Handled;
    case term::KeyCode::Char:
      break;
    default:
      return broker_handle ? handle_hotkey(key) : KeyOutcome::Handled;
  }
  switch (key.ch) {
    case U'k':
      previous_row(*this);
      return KeyOutcome::Handled;
    case U'j':
      next_row(*this);
      return KeyOutcome::Handled;
    case U'a':
      open_account_switch(*this);
      return KeyOutcome::Handled;
    case U'b':
      return open_order_entry(OrderSide::Buy);
    case U's':
      return open_order_entry(OrderSide::Sell);
    case U'c':
      connect(*this);
      return KeyOutcome::Handled;
    case U'd':
      return disconnect_key(*this);
    case U'q':
      return KeyOutcome::Quit;
    case U'r':
      return refresh(*this);
    case U'x':
      return cancel_or_close(*this);
    default:
      return broker_handle ? handle_hotkey(key) : KeyOutcome::Handled;
  }
}

void App::disconnect() {
  debug_log("disconnecting");
  if (std::shared_ptr<Broker> broker = std::exchange(broker_handle, nullptr)) broker->disconnect();
  stop_order_logger(order_log_tx);
  event_rx.reset();
  stream_ended = false;
  connect_rx.reset();
  connecting = false;
  broker_label.clear();
  OrderMap held_orders = std::move(order_map);
  order_map.clear();  // a new generation: cached figures of the old book go
  release_book(std::exchange(app_state, AppState::create()), std::move(held_orders));
  position_selection = {};
  order_selection = {};
  order_entry = {};
  active_symbol.reset();
  mode = Mode::Normal;
  status_line = "Disconnected";
}

}  // namespace quendrix
