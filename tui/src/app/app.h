#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/config_form.h"
#include "app/dialogs/order_entry_form.h"
#include "app/draw/column_fit.h"
#include "app/keys/key_outcome.h"
#include "app/loop/credential_calls.h"
#include "app/loop/frame_pacer.h"
#include "app/orders/order_map.h"
#include "app/orders/realized_pnl.h"
#include "app/orders/table_selection.h"
#include "broker/broker.h"
#include "broker/broker_connection.h"
#include "broker/event_channel.h"
#include "config/config.h"
#include "keyring/credential_store.h"
#include "order_log/order_logger.h"
#include "state/app_state.h"
#include "sync/channel.h"
#include "sync/waker.h"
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
  // The clock that paces frames while input floods in.
  std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
  // Asked after each pass: true ends the loop as "q" does (a stop signal came).
  std::function<bool()> stop_requested;
  // A line for standard error (held there while the screen is up).
  std::function<void(std::string_view)> notice;
};

// The terminal's whole state, owned by the UI thread.
struct App {
  // Each table's chosen row by its identity: pushes that re-sort, add or
  // remove rows never move it to another order or position.
  PositionSelection position_selection;
  OrderSelection order_selection;
  AppState app_state = AppState::create();
  std::optional<EventReceiver> event_rx;
  std::optional<ConnectReceiver> connect_rx;
  // Signalled by both receivers: ends the input wait when a broker event or
  // a connect result arrives.
  std::shared_ptr<sync::Waker> waker = std::make_shared<sync::Waker>();
  std::optional<OrderLogSender> order_log_tx;
  Config app_config;
  std::string broker_label;
  OrderEntryForm order_entry;
  std::string status_line;
  ConfigForm config_form;
  std::optional<std::string> active_symbol;
  OrderMap order_map;
  // The current account whose orders order_map holds.
  std::optional<std::string> order_map_account;
  // Realized P&L of the orders in order_map, brought up to date when drawn.
  RealizedPnl realized_pnl;
  // How wide each table's figures have been, so their columns hold still.
  FigureWidths position_figures;
  FigureWidths order_figures;
  std::uint64_t refresh_ms = 100;
  // The longest "r" waits for the broker's lists, both reads together.
  std::chrono::milliseconds refresh_bound{5000};
  // Present (non-null) while connected.
  std::shared_ptr<Broker> broker_handle;
  // The account the switcher's highlight is on, by its id: a push that lists
  // the accounts in another order never moves it to another account.
  std::optional<std::string> switcher_account;
  // The account of the last switch the switcher sent, until the header shows it.
  std::optional<std::string> switching_to;
  // The allow_live the connection under way or held was started with: a
  // change saved meanwhile applies from the next connect. None before the
  // first connect.
  std::optional<bool> session_allow_live;
  bool connecting = false;
  Focus focus = Focus::Positions;
  Mode mode = Mode::Normal;
  AppServices services;
  // The credential store's calls, off the UI thread; none without a store.
  std::optional<CredentialCalls> credential_calls;
  // Which read of the store the open configuration dialog waits for.
  std::uint64_t credentials_read_request = 0;
  // The legacy plaintext pair to move into the store once the screen is up,
  // then while the move runs.
  std::optional<Credentials> credentials_to_move;
  bool credentials_moving = false;
  FramePacer frame_pacer;
  // From the moment the held broker's event stream was found ended until "d"
  // or a new connection: the notice is given once, the header badge keeps it.
  bool stream_ended = false;
  // True when something arrived (an event, a connect result, input) since the
  // last frame was drawn. The screen is drawn only from the App and the
  // console's size, and the App changes only when something arrives.
  bool screen_stale = true;

  // The start-up state for a loaded configuration.
  static App create(Config config, AppServices services);

  // The run loop: until "q", or until a terminal operation fails.
  term::TermResult<void> run(term::Console& console);

  // Normal-mode keys; Quit when the program is to quit.
  KeyOutcome handle_key(const term::KeyEvent& key);
  // Hotkeys for a key that no normal-mode key handled.
  KeyOutcome handle_hotkey(const term::KeyEvent& key);
  void disconnect();

  // Moves the state's order list into order_map, leaving the list empty: each
  // order is held once, and a pass without new orders merges nothing.
  void merge_orders();
  std::vector<Order> sorted_order_rows() const;

  // The chosen order and position; null when none is chosen or it is gone.
  const Order* selected_order() const;
  const Position* selected_position() const;
  // Their rows (orders newest first); none when nothing is chosen.
  std::optional<std::size_t> selected_order_row() const;
  std::optional<std::size_t> selected_position_row() const;
  // Chooses the row of a table; none for no row or a row past the end.
  void select_order_row(std::optional<std::size_t> row);
  void select_position_row(std::optional<std::size_t> row);
  // The account the header shows, empty for none: every order, cancel and
  // close names it, so that none goes to an account the screen does not show.
  std::string shown_account() const;
  // The symbol of the focused table's chosen row, when it has one.
  std::optional<std::string> selected_symbol() const;
  // A selection whose row has left its list becomes none.
  void drop_gone_selections();
  // The active symbol becomes the focused table's selected symbol (asking
  // for its quotes): called when the trader moves a selection, never for a
  // push, so that pushes neither change it nor ask for quotes.
  void follow_active_symbol();

  // Asks the broker for the symbol's quotes (when connected); the state keeps
  // them however many other symbols the platform pushes.
  void subscribe_quotes(const std::string& symbol);

  KeyOutcome open_order_entry(OrderSide side);
  KeyOutcome order_entry_key(const term::KeyEvent& key);
  // While the order entry still says an order was submitted, a refusal or a
  // cancel of that order among `orders` takes the message's place.
  void show_order_refusal(const std::vector<Order>& orders);
  KeyOutcome account_switch_key(const term::KeyEvent& key);
  // "Switching to X" leaves the status line once the header shows X.
  void end_switch_notice();
  KeyOutcome config_dialog_key(const term::KeyEvent& key);
  // The store's answer to the dialog's save: the save goes on or stops.
  void config_credentials_saved(Result<void> saved);

  // Paints the whole screen; may scroll the table states to keep selections visible.
  void draw(term::Frame& frame);
};

}  // namespace quendrix
