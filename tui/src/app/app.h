#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config_form.h"
#include "app/order_entry_form.h"
#include "app/order_map.h"
#include "broker/broker.h"
#include "broker/broker_connection.h"
#include "broker/event_channel.h"
#include "config/config.h"
#include "keyring/credential_store.h"
#include "order_logger.h"
#include "state/app_state.h"
#include "sync/channel.h"
#include "term/console.h"
#include "term/event.h"
#include "term/frame.h"
#include "term/table.h"

namespace quendrix {

enum class Mode { Normal, OrderEntry, SwitchAccount, Configuration };
enum class Focus { Positions, Orders };

using ConnectFunction = std::function<ConnectResult(const Config&)>;

// The connect functions of the two adapters; tests pass fakes.
struct ConnectFunctions {
  ConnectFunction ibkr;
  ConnectFunction dxtrade;
};

using ConnectSender = sync::Sender<ConnectResult>;
using ConnectReceiver = sync::Receiver<ConnectResult>;

// Everything the terminal reaches outside its own state. Start-up passes the
// real ones; tests replace each.
struct AppServices {
  ConnectFunctions connect;
  std::shared_ptr<keyring::CredentialStore> credentials;
  // Starts an order logger for a received connection and installs its sender.
  std::function<void(std::optional<OrderLogSender>&)> start_order_logger;
  // The file the configuration was loaded from; the configuration dialog saves there.
  std::filesystem::path config_file;
};

// The terminal's whole state, owned by the UI thread.
struct App {
  term::TableState positions_table;
  term::TableState orders_table;
  AppState app_state = AppState::create();
  std::optional<EventReceiver> event_rx;
  std::optional<ConnectReceiver> connect_rx;
  std::optional<OrderLogSender> order_log_tx;
  Config app_config;
  std::string broker_label;
  OrderEntryForm order_entry;
  std::string status_line;
  ConfigForm config_form;
  std::optional<std::string> active_symbol;
  OrderMap order_map;
  std::uint64_t refresh_ms = 100;
  // Present (non-null) while connected.
  std::shared_ptr<Broker> broker_handle;
  std::size_t switcher_index = 0;
  bool connecting = false;
  Focus focus = Focus::Positions;
  Mode mode = Mode::Normal;
  AppServices services;

  // The start-up state for a loaded configuration.
  static App create(Config config, AppServices services);

  // The run loop: until "q", or until a terminal operation fails.
  term::TermResult<void> run(term::Console& console);

  // Normal-mode keys; true when the program is to quit.
  bool handle_key(const term::KeyEvent& key);
  // Hotkeys for a key that no normal-mode key handled.
  void handle_hotkey(const term::KeyEvent& key);
  void disconnect();

  void merge_orders();
  std::vector<Order> sorted_order_rows() const;

  void open_order_entry(OrderSide side);
  void order_entry_key(const term::KeyEvent& key);
  void account_switch_key(const term::KeyEvent& key);
  void config_dialog_key(const term::KeyEvent& key);

  // Paints the whole screen; may scroll the table states to keep selections visible.
  void draw(term::Frame& frame);
};

}  // namespace quendrix
