// The lookups and session reads of IbkrBroker.
#include <fmt/format.h>

#include "expected/try.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/broker/lookup_conversion.h"
#include "ibkr/reads/open_orders_read.h"
#include "ibkr/reads/positions_read.h"

namespace quendrix::ibkr {

Result<std::vector<SymbolSuggestion>> IbkrBroker::search_symbols(std::string_view query) {
  // Only the request's stream is held while waiting: disconnect ends the wait.
  auto stream = QUENDRIX_TRY(this->client())->symbol_samples(query);
  tws::TwsResult<std::vector<tws::ContractDescription>> descriptions =
      std::unexpected(tws::TwsError{});
  if (stream) {
    descriptions = tws::matching_symbols_answer(*stream, timings_.read_bound);
  } else {
    descriptions = std::unexpected(stream.error());
  }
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

Result<Instrument> IbkrBroker::get_instrument(std::string_view symbol) {
  // Only the request's stream is held while waiting, as above.
  auto stream = QUENDRIX_TRY(this->client())->contract_details_replies(us_stock_contract(symbol));
  tws::TwsResult<std::vector<tws::ContractDetails>> details = std::unexpected(tws::TwsError{});
  if (stream) {
    details = tws::contract_details_answer(*stream, timings_.read_bound);
  } else {
    details = std::unexpected(stream.error());
  }
  if (!details) {
    return std::unexpected(
        CoreError::config(fmt::format("Contract details failed: {}", details.error().text())));
  }
  if (details->empty()) {
    return std::unexpected(CoreError::config(fmt::format("No contract found for {}", symbol)));
  }
  return instrument_from_details(details->front());
}

namespace {

// A list read that did not complete is no list.
template <class Read, class List>
Result<List> whole_list(Read read, std::string_view what, List Read::*list) {
  if (read.outcome != ReadOutcome::Complete) {
    return std::unexpected(
        CoreError::config(fmt::format("{} read incomplete: {}", what, read.why)));
  }
  return std::move(read.*list);
}

}  // namespace

Result<std::vector<Position>> IbkrBroker::positions(ListDeadline deadline) {
  // The terminal files the lists under the account it shows: none until it
  // has been told of a switch.
  const std::string account = QUENDRIX_TRY(told_account());
  const auto client = QUENDRIX_TRY(this->client());
  PositionsRead read = read_positions(*client, account, timings_, deadline);
  contract_kinds_.note_positions(read.non_stock);
  return whole_list(std::move(read), "Positions", &PositionsRead::positions);
}

Result<std::vector<Order>> IbkrBroker::open_orders(ListDeadline deadline) {
  const std::string account = QUENDRIX_TRY(told_account());
  const auto client = QUENDRIX_TRY(this->client());
  OpenOrdersRead read = read_open_orders(*client, account, timings_, deadline, client_id_);
  contract_kinds_.note_orders(read.non_stock);
  return whole_list(std::move(read), "Open orders", &OpenOrdersRead::orders);
}

}  // namespace quendrix::ibkr
