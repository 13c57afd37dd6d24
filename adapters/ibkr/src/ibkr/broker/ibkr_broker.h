#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "broker/broker.h"
#include "ibkr/broker/contract_kinds.h"
#include "ibkr/connect_ibkr.h"
#include "ibkr/stream/placed_orders.h"
#include "tws/client.h"

namespace quendrix::ibkr {

using ShutdownFlag = std::shared_ptr<std::atomic<bool>>;

// The IBKR session as a Broker, and the state its threads share with the
// operations. Each lock is held only to copy, replace or take one value and
// never while TWS is talked to.
class IbkrBroker final : public Broker {
 public:
  IbkrBroker(tws::ClientHandle client, std::string selected_account, ShutdownFlag shutdown,
             Timings timings = {}, std::int32_t client_id = 0);

  // A new holder of the TWS client, or "IBKR client disconnected" once
  // disconnect has let it go.
  Result<tws::ClientHandle> client() const;
  std::string selected_account() const;

  // The account orders go to, and how many switches were asked for so far:
  // the adapter's threads follow a switch by its count.
  struct AccountChoice {
    std::string account;
    std::uint64_t switches = 0;
  };
  AccountChoice account_choice() const;
  // The polling thread has sent the state's move to the account of the
  // first `switches` switches.
  void switch_sent(std::uint64_t switches);
  // The account for a request that names `shown`, the account the terminal
  // shows: the selected one, once a switch to it was sent to the terminal;
  // else why nothing may be sent.
  Result<std::string> account_for(std::string_view shown) const;
  // The selected account once the terminal was told of every switch to it,
  // for reads the terminal files under the account it shows.
  Result<std::string> told_account() const;
  // Waits until more than `seen` switches were asked for, disconnect was
  // called or `until` has passed; the choice as it then stands.
  AccountChoice await_switch(std::uint64_t seen, std::chrono::steady_clock::time_point until) const;
  const ShutdownFlag& shutdown_flag() const { return shutdown_; }
  const Timings& timings() const { return timings_; }
  // The TWS client id the session connected with: cancelOrder reaches only its orders.
  std::int32_t client_id() const { return client_id_; }
  // The rows listed that are not stocks, which orders cannot reach.
  ContractKinds& contract_kinds() const { return contract_kinds_; }
  // What place_order sent, for the order-update thread to show a refusal.
  PlacedOrders& placed_orders() const { return placed_orders_; }

  Result<std::string> place_order(std::string_view account_id, std::string_view symbol,
                                  std::string_view side, std::string_view order_type,
                                  double quantity, std::optional<double> limit_price,
                                  std::string_view tif,
                                  std::optional<std::string_view> position_effect,
                                  std::optional<std::string_view> instrument_id) override;
  Result<std::string> cancel_order(std::string_view account_id, std::string_view order_id) override;
  Result<std::string> close_position(std::string_view account_id, std::string_view position_id,
                                     std::string_view symbol) override;
  Result<std::vector<SymbolSuggestion>> search_symbols(std::string_view query) override;
  Result<Instrument> get_instrument(std::string_view symbol) override;
  Result<void> set_account(std::string_view account_id) override;
  Result<void> subscribe_quotes(const std::vector<std::string>& symbols) override;
  Result<std::vector<Position>> positions(ListDeadline deadline) override;
  Result<std::vector<Order>> open_orders(ListDeadline deadline) override;
  // TWS lists positions and open orders on request.
  bool lists_positions_and_orders() const override { return true; }
  // Orders go out as US stocks: a row of another security type is refused.
  std::optional<std::string> row_order_refusal(const Position& row) const override;
  std::optional<std::string> row_order_refusal(const Order& row) const override;
  // Orders go out as US stocks, in whole shares.
  std::optional<double> quantity_step(std::string_view) const override { return 1.0; }
  std::string name() const override;
  Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override;
  void disconnect() override;

 private:
  mutable std::mutex client_mutex_;
  tws::ClientHandle client_;
  mutable std::mutex account_mutex_;
  mutable std::condition_variable account_switched_;
  std::string selected_account_;
  std::uint64_t switches_ = 0;
  std::uint64_t switches_sent_ = 0;
  ShutdownFlag shutdown_;
  Timings timings_;
  std::int32_t client_id_;
  mutable PlacedOrders placed_orders_;
  mutable ContractKinds contract_kinds_;
};

// The stock contract that orders and lookups use: the symbol as given,
// "STK" on "SMART" in "USD".
tws::Contract us_stock_contract(std::string_view symbol);

}  // namespace quendrix::ibkr
