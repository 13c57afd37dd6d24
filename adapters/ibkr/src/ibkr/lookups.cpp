// The lookups and session reads of IbkrBroker.
#include <fmt/format.h>

#include "ibkr/ibkr_broker.h"
#include "ibkr/lookup_conversion.h"
#include "ibkr/open_orders_read.h"
#include "ibkr/positions_read.h"

namespace quendrix::ibkr {

// Each method first asks this->client() and passes its error on unchanged. A failing call on the
// client is instead wrapped as a config error that carries the TWS text. Suggestions keep the
// order in which the client returned them.
Result<std::vector<SymbolSuggestion>> IbkrBroker::search_symbols(std::string_view query) {
  auto client = this->client();
  if (!client) return std::unexpected(std::move(client.error()));
  auto descriptions = (*client)->matching_symbols(query);
  if (!descriptions) {
    return std::unexpected(
        CoreError::config(fmt::format("Symbol search failed: {}", descriptions.error().text())));
  }
  std::vector<SymbolSuggestion> suggestions;
  suggestions.reserve(descriptions->size());
  for (const auto& description : *descriptions) {
    suggestions.push_back(suggestion_from_description(description));
  }
  return suggestions;
}

// The symbol is always looked up as a US stock contract. When several details match, only the
// first is used.
Result<Instrument> IbkrBroker::get_instrument(std::string_view symbol) {
  auto client = this->client();
  if (!client) return std::unexpected(std::move(client.error()));
  auto details = (*client)->contract_details(us_stock_contract(symbol));
  if (!details) {
    return std::unexpected(
        CoreError::config(fmt::format("Contract details failed: {}", details.error().text())));
  }
  // An empty list is an error that names the symbol, not an empty instrument.
  if (details->empty()) {
    return std::unexpected(CoreError::config(fmt::format("No contract found for {}", symbol)));
  }
  return instrument_from_details(details->front());
}

Result<std::vector<Position>> IbkrBroker::positions() {
  auto client = this->client();
  if (!client) return std::unexpected(std::move(client.error()));
  return fetch_positions(**client, selected_account(), timings_);
}

Result<std::vector<Order>> IbkrBroker::open_orders() {
  auto client = this->client();
  if (!client) return std::unexpected(std::move(client.error()));
  return fetch_open_orders(**client, timings_);
}

}  // namespace quendrix::ibkr
