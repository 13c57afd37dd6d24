/*
 * Turns TWS contract replies into the shared records: the con_id becomes the id as decimal text,
 * and the security type code becomes its display name.
 */
#include "ibkr/broker/lookup_conversion.h"

#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ibkr/broker/security_type.h"
#include "text/decimal.h"

namespace quendrix::ibkr {

SymbolSuggestion suggestion_from_description(const tws::ContractDescription& description) {
  const tws::Contract& contract = description.contract;
  SymbolSuggestion suggestion;
  suggestion.id = std::to_string(contract.con_id);
  suggestion.name = contract.symbol;
  if (!contract.description.empty()) suggestion.description = contract.description;
  suggestion.type = security_type_name(contract.sec_type);
  return suggestion;
}

Instrument instrument_from_details(const tws::ContractDetails& details) {
  const tws::Contract& contract = details.contract;
  Instrument instrument;
  instrument.id = std::to_string(contract.con_id);
  instrument.symbol = contract.symbol;
  // A contract without a description falls back to the details' long name.
  instrument.description = contract.description.empty() ? details.long_name : contract.description;
  instrument.type = security_type_name(contract.sec_type);
  instrument.currency = contract.currency;
  // A tick of zero or below is treated as unknown and left unset.
  if (details.min_tick > 0.0) instrument.priceIncrement = details.min_tick;
  instrument.multiplier = text::parse_double(contract.multiplier);
  if (!details.trading_hours.empty()) {
    // The sessions are joined into one string, so two sessions A and B give "A; B".
    instrument.tradingHours = fmt::format("{}", fmt::join(details.trading_hours, "; "));
  }
  return instrument;
}

}  // namespace quendrix::ibkr
