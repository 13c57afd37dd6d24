/*
 * Stands in for a broker: each trading or query operation builds a BrokerCall of its name and its
 * arguments rendered as text, then hands it to record together with the FakeBrokerScript member
 * for that operation. All shared state sits behind one mutex, so calls(), operations() and
 * clear_calls() can be used from the test thread while another thread calls in. positions and
 * open_orders also keep the deadline they were given in a separate list, while capability and
 * refusal queries read the script without being recorded. fake_stream and failing_stream_starter
 * build stream starters for tests.
 */
#include "fake_broker.h"

#include <utility>

#include "state/debug_value_form.h"

namespace quendrix {
namespace {

// Copies an optional view into an owned optional string for opt_text_form. An absent view stays
// absent.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

FakeBroker::FakeBroker(std::string name, FakeBrokerScript script)
    : name_(std::move(name)), script_(std::move(script)) {}

// Returns a copy taken under the lock, so the caller may read it while calls keep arriving.
std::vector<BrokerCall> FakeBroker::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeBroker::operations() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& call : calls_) names.push_back(call.operation);
  return names;
}

void FakeBroker::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

Result<std::string> FakeBroker::place_order(std::string_view account_id, std::string_view symbol,
                                            std::string_view side, std::string_view order_type,
                                            double quantity, std::optional<double> limit_price,
                                            std::string_view tif,
                                            std::optional<std::string_view> position_effect,
                                            std::optional<std::string_view> instrument_id) {
  // Quantity and limit price pass through number_form and opt_number_form, and the optional texts
  // through opt_text_form, so every argument is stored as text in parameter order.
  return record(
      &FakeBrokerScript::place_order,
      {"place_order",
       {std::string(account_id), std::string(symbol), std::string(side), std::string(order_type),
        number_form(quantity), opt_number_form(limit_price), std::string(tif),
        opt_text_form(owned(position_effect)), opt_text_form(owned(instrument_id))}});
}

Result<std::string> FakeBroker::cancel_order(std::string_view account_id,
                                             std::string_view order_id) {
  return record(&FakeBrokerScript::cancel_order,
                {"cancel_order", {std::string(account_id), std::string(order_id)}});
}

Result<std::string> FakeBroker::close_position(std::string_view account_id,
                                               std::string_view position_id,
                                               std::string_view symbol) {
  return record(
      &FakeBrokerScript::close_position,
      {"close_position", {std::string(account_id), std::string(position_id), std::string(symbol)}});
}

Result<std::vector<SymbolSuggestion>> FakeBroker::search_symbols(std::string_view query) {
  return record(&FakeBrokerScript::search_symbols, {"search_symbols", {std::string(query)}});
}

Result<Instrument> FakeBroker::get_instrument(std::string_view symbol) {
  return record(&FakeBrokerScript::get_instrument, {"get_instrument", {std::string(symbol)}});
}

Result<void> FakeBroker::set_account(std::string_view account_id) {
  return record(&FakeBrokerScript::set_account, {"set_account", {std::string(account_id)}});
}

Result<void> FakeBroker::subscribe_quotes(const std::vector<std::string>& symbols) {
  return record(&FakeBrokerScript::subscribe_quotes,
                {"subscribe_quotes", {text_list_form(symbols)}});
}

Result<std::vector<Position>> FakeBroker::positions(ListDeadline deadline) {
  // The deadline goes to its own list, not into the BrokerCall, so the recorded arguments stay
  // empty.
  note_deadline(deadline);
  return record(&FakeBrokerScript::positions, {"positions", {}});
}

Result<std::vector<Order>> FakeBroker::open_orders(ListDeadline deadline) {
  note_deadline(deadline);
  return record(&FakeBrokerScript::open_orders, {"open_orders", {}});
}

std::vector<ListDeadline> FakeBroker::list_deadlines() const {
  std::lock_guard lock(mutex_);
  return list_deadlines_;
}

void FakeBroker::note_deadline(ListDeadline deadline) {
  std::lock_guard lock(mutex_);
  list_deadlines_.push_back(deadline);
}

// A capability, not an operation: not recorded.
bool FakeBroker::lists_positions_and_orders() const {
  std::lock_guard lock(mutex_);
  return script_.lists_positions_and_orders;
}

std::optional<double> FakeBroker::quantity_step(std::string_view) const {
  std::lock_guard lock(mutex_);
  return script_.quantity_step;
}

std::optional<std::string> FakeBroker::refusal_for(const std::optional<std::string>& symbol) const {
  std::lock_guard lock(mutex_);
  // A row without a symbol gets no refusal. So does a row whose symbol differs from
  // row_refusal_symbol, including when that is unset. A match returns row_refusal, which may
  // itself be empty.
  if (!symbol || symbol != script_.row_refusal_symbol) return std::nullopt;
  return script_.row_refusal;
}

std::optional<std::string> FakeBroker::row_order_refusal(const Position& row) const {
  return refusal_for(row.symbol);
}

std::optional<std::string> FakeBroker::row_order_refusal(const Order& row) const {
  // Orders are matched by their instrument field.
  return refusal_for(row.instrument);
}

std::string FakeBroker::name() const {
  std::lock_guard lock(mutex_);
  // Recorded directly, even from this const method, with no scripted result to return.
  calls_.push_back({"name", {}});
  return name_;
}

Result<void> FakeBroker::request_order_history(std::int64_t from_ms, std::int64_t to_ms) {
  return record(&FakeBrokerScript::request_order_history,
                {"request_order_history", {std::to_string(from_ms), std::to_string(to_ms)}});
}

void FakeBroker::disconnect() {
  std::lock_guard lock(mutex_);
  // Recorded without a scripted result, since there is nothing to return.
  calls_.push_back({"disconnect", {}});
}

// The receiver end goes into the starter and the sender end back to the test, which can then feed
// events into the stream. starts counts how many times the starter ran.
FakeStream fake_stream() {
  auto [sender, receiver] = make_event_channel();
  auto starts = std::make_shared<std::atomic<int>>(0);
  StreamStarter starter = [receiver = std::move(receiver),
                           starts]() mutable -> Result<StreamStart> {
    starts->fetch_add(1);
    return StreamStart{std::move(receiver), sync::DetachingThread()};
  };
  return FakeStream{std::move(starter), std::move(sender), std::move(starts)};
}

StreamStarter failing_stream_starter(CoreError error) {
  // Every start returns the same given error.
  return [error = std::move(error)]() -> Result<StreamStart> { return std::unexpected(error); };
}

}  // namespace quendrix
