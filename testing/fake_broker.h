#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "broker/broker.h"
#include "broker/broker_connection.h"

namespace quendrix {

// One recorded operation: its name and its arguments as text (plain texts as
// they are, optionals and lists in the store's debug forms: None, Some("x"),
// Some(1.0), ["A"]).
struct BrokerCall {
  std::string operation;
  std::vector<std::string> args;

  friend bool operator==(const BrokerCall&, const BrokerCall&) = default;
};

// The answer of each operation; every one defaults to a success.
struct FakeBrokerScript {
  Result<std::string> place_order = std::string("order placed");
  Result<std::string> cancel_order = std::string("order cancelled");
  Result<std::string> close_position = std::string("position closed");
  Result<std::vector<SymbolSuggestion>> search_symbols = std::vector<SymbolSuggestion>{};
  Result<Instrument> get_instrument = Instrument{};
  Result<void> set_account = {};
  Result<void> subscribe_quotes = {};
  Result<std::vector<Position>> positions = std::vector<Position>{};
  Result<std::vector<Order>> open_orders = std::vector<Order>{};
  Result<void> request_order_history = {};
  bool lists_positions_and_orders = true;
  std::optional<double> quantity_step = std::nullopt;
  // Given to every row of this symbol.
  std::optional<std::string> row_refusal_symbol = std::nullopt;
  std::string row_refusal = "not a stock — nothing sent";
};

// A Broker for the terminal's tests: records every call in order and answers
// from its script. Safe to use from several threads.
class FakeBroker final : public Broker {
 public:
  explicit FakeBroker(std::string name = "fake", FakeBrokerScript script = {});

  // Changes the answers for later calls.
  template <class Edit>
  void edit_script(Edit&& edit) {
    std::lock_guard lock(mutex_);
    edit(script_);
  }

  std::vector<BrokerCall> calls() const;
  // The deadlines positions() and open_orders() were given, in call order.
  std::vector<ListDeadline> list_deadlines() const;
  // Just the operation names, in call order.
  std::vector<std::string> operations() const;
  void clear_calls();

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
  bool lists_positions_and_orders() const override;
  // Answered from the script and not recorded: a question, not a request.
  std::optional<double> quantity_step(std::string_view symbol) const override;
  std::optional<std::string> row_order_refusal(const Position& row) const override;
  std::optional<std::string> row_order_refusal(const Order& row) const override;
  std::string name() const override;
  Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override;
  void disconnect() override;

 private:
  // Records the call and returns a copy of its scripted answer.
  template <class R>
  R record(R FakeBrokerScript::*field, BrokerCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return script_.*field;
  }

  void note_deadline(ListDeadline deadline);
  std::optional<std::string> refusal_for(const std::optional<std::string>& symbol) const;

  const std::string name_;
  mutable std::mutex mutex_;
  FakeBrokerScript script_;
  mutable std::vector<BrokerCall> calls_;  // name() is const but recorded too
  std::vector<ListDeadline> list_deadlines_;
};

// A stream starter whose event channel the test feeds: the sending end is
// handed out now, the receiving end when the starter is called. No thread is
// started.
struct FakeStream {
  StreamStarter starter;
  EventSender sender;
  // How often the starter ran (at most once).
  std::shared_ptr<std::atomic<int>> starts;
};
FakeStream fake_stream();

// A stream starter that fails with `error`.
StreamStarter failing_stream_starter(CoreError error);

}  // namespace quendrix
