/*
 * Each Broker operation except name goes through counted(), which adds one to an atomic counter
 * and then forwards the call unchanged, so results and errors are the inner broker's own.
 * broker_activity pairs the held pointer with that count, and two snapshots taken around a key
 * handler compare equal only if the same broker is held and no counted call reached it.
 */
#include "app/loop/counting_broker.h"

namespace quendrix {

Result<std::string> CountingBroker::place_order(std::string_view symbol, std::string_view side,
                                                std::string_view order_type, double quantity,
                                                std::optional<double> limit_price,
                                                std::string_view tif,
                                                std::optional<std::string_view> position_effect,
                                                std::optional<std::string_view> instrument_id) {
  return counted().place_order(symbol, side, order_type, quantity, limit_price, tif,
                               position_effect, instrument_id);
}

Result<std::string> CountingBroker::cancel_order(std::string_view account_id,
                                                 std::string_view order_id) {
  return counted().cancel_order(account_id, order_id);
}

Result<std::string> CountingBroker::close_position(std::string_view position_id,
                                                   std::string_view symbol) {
  return counted().close_position(position_id, symbol);
}

Result<std::vector<SymbolSuggestion>> CountingBroker::search_symbols(std::string_view query) {
  return counted().search_symbols(query);
}

Result<Instrument> CountingBroker::get_instrument(std::string_view symbol) {
  return counted().get_instrument(symbol);
}

Result<void> CountingBroker::set_account(std::string_view account_id) {
  return counted().set_account(account_id);
}

Result<void> CountingBroker::subscribe_quotes(const std::vector<std::string>& symbols) {
  return counted().subscribe_quotes(symbols);
}

Result<std::vector<Position>> CountingBroker::positions() { return counted().positions(); }

Result<std::vector<Order>> CountingBroker::open_orders() { return counted().open_orders(); }

// Reads inner_ directly, so asking for the name never adds to the count.
std::string CountingBroker::name() const { return inner_->name(); }

Result<void> CountingBroker::request_order_history(std::int64_t from_ms, std::int64_t to_ms) {
  return counted().request_order_history(from_ms, to_ms);
}

// Counted like any other call, so a handler that only disconnects still shows up as broker
// activity.
void CountingBroker::disconnect() { counted().disconnect(); }

BrokerActivity broker_activity(const std::shared_ptr<Broker>& handle) {
  // dynamic_cast yields null for a null handle or for a broker that is not a CountingBroker; that
  // handle reports zero calls, so only a change of the held pointer can show activity for it.
  const auto* counting = dynamic_cast<const CountingBroker*>(handle.get());
  return {handle.get(), counting != nullptr ? counting->calls() : 0};
}

}  // namespace quendrix
