#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core_error.h"
#include "records/instrument.h"
#include "records/order.h"
#include "records/position.h"
#include "records/symbol_suggestion.h"

namespace quendrix {

using ListDeadline = std::chrono::steady_clock::time_point;

// The operations the terminal drives a broker connection with. Adapters
// implement it; the terminal holds it through std::shared_ptr<Broker>.
//
// Calls come from the terminal's thread one at a time and may block for a
// network exchange; an adapter's own threads may run meanwhile, so an
// implementation guards what it shares with them. Arguments are lent for the
// call only; returned values belong to the caller. Confirmation texts are for
// the user and never parsed.
class Broker {
 public:
  virtual ~Broker() = default;

  virtual Result<std::string> place_order(std::string_view account_id, std::string_view symbol,
                                          std::string_view side, std::string_view order_type,
                                          double quantity, std::optional<double> limit_price,
                                          std::string_view tif,
                                          std::optional<std::string_view> position_effect,
                                          std::optional<std::string_view> instrument_id) = 0;
  virtual Result<std::string> cancel_order(std::string_view account_id,
                                           std::string_view order_id) = 0;
  virtual Result<std::string> close_position(std::string_view account_id,
                                             std::string_view position_id,
                                             std::string_view symbol) = 0;
  virtual Result<std::vector<SymbolSuggestion>> search_symbols(std::string_view query) = 0;
  virtual Result<Instrument> get_instrument(std::string_view symbol) = 0;
  virtual Result<void> set_account(std::string_view account_id) = 0;
  virtual Result<void> subscribe_quotes(const std::vector<std::string>& symbols) = 0;
  // The whole list, by `deadline`; a list cut short (by the deadline, the
  // peer or a cap) is an error, never a shorter list. Treated by the
  // terminal as the current account's.
  virtual Result<std::vector<Position>> positions(ListDeadline deadline) = 0;
  virtual Result<std::vector<Order>> open_orders(ListDeadline deadline) = 0;
  // Whether positions() and open_orders() give the platform's lists when
  // asked. A platform that only pushes them answers with empty lists, which
  // say nothing about what is held.
  virtual bool lists_positions_and_orders() const { return true; }
  // The step an order's quantity of `symbol` must be a whole number of, where
  // the broker itself fixes one (IBKR: whole shares); none otherwise.
  virtual std::optional<double> quantity_step(std::string_view /*symbol*/) const {
    return std::nullopt;
  }
  // Why an order entered from this row of the broker's own lists would go
  // out for another instrument than the row's (IBKR sends US stocks: a
  // future's row would trade the stock of its symbol); none when it would not.
  virtual std::optional<std::string> row_order_refusal(const Position& /*row*/) const {
    return std::nullopt;
  }
  virtual std::optional<std::string> row_order_refusal(const Order& /*row*/) const {
    return std::nullopt;
  }
  // The adapter's fixed name: "ibkr" or "dxtrade".
  virtual std::string name() const = 0;
  virtual Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) = 0;
  // Called once; nothing else is called afterwards.
  virtual void disconnect() = 0;

 protected:
  Broker() = default;
  Broker(const Broker&) = default;
  Broker& operator=(const Broker&) = default;
};

}  // namespace quendrix
