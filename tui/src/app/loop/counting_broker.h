#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "broker/broker.h"

namespace quendrix {

// Forwards every operation to the adapter's broker and counts the ones that
// reach it (everything but name), so the run loop can tell whether a key
// handler blocked on the broker.
class CountingBroker final : public Broker {
 public:
  explicit CountingBroker(std::shared_ptr<Broker> inner) : inner_(std::move(inner)) {}

  std::uint64_t calls() const { return calls_.load(std::memory_order_relaxed); }
  const std::shared_ptr<Broker>& inner() const { return inner_; }

  Result<std::string> place_order(std::string_view symbol, std::string_view side,
                                  std::string_view order_type, double quantity,
                                  std::optional<double> limit_price, std::string_view tif,
                                  std::optional<std::string_view> position_effect,
                                  std::optional<std::string_view> instrument_id) override;
  Result<std::string> cancel_order(std::string_view account_id, std::string_view order_id) override;
  Result<std::string> close_position(std::string_view position_id,
                                     std::string_view symbol) override;
  Result<std::vector<SymbolSuggestion>> search_symbols(std::string_view query) override;
  Result<Instrument> get_instrument(std::string_view symbol) override;
  Result<void> set_account(std::string_view account_id) override;
  Result<void> subscribe_quotes(const std::vector<std::string>& symbols) override;
  Result<std::vector<Position>> positions() override;
  Result<std::vector<Order>> open_orders() override;
  bool lists_positions_and_orders() const override { return inner_->lists_positions_and_orders(); }
  std::string name() const override;
  Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override;
  void disconnect() override;

 private:
  Broker& counted() {
    calls_.fetch_add(1, std::memory_order_relaxed);
    return *inner_;
  }

  std::shared_ptr<Broker> inner_;
  std::atomic<std::uint64_t> calls_{0};
};

// What a key handler may change about the held broker: which one is held and
// how many operations reached it.
struct BrokerActivity {
  const Broker* held = nullptr;
  std::uint64_t calls = 0;
  friend bool operator==(const BrokerActivity&, const BrokerActivity&) = default;
};

BrokerActivity broker_activity(const std::shared_ptr<Broker>& handle);

}  // namespace quendrix
