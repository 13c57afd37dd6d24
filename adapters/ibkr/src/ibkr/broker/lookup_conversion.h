#pragma once

#include "records/instrument.h"
#include "records/symbol_suggestion.h"
#include "tws/contract.h"

namespace quendrix::ibkr {

// One entry of a symbolSamples reply as a search hit.
SymbolSuggestion suggestion_from_description(const tws::ContractDescription& description);

// One contractDetails reply as the shared instrument record.
Instrument instrument_from_details(const tws::ContractDetails& details);

}  // namespace quendrix::ibkr
