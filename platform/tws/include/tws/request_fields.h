#pragma once

#include "tws/contract.h"
#include "tws/wire_format.h"

namespace quendrix::tws::request {

// The contract block placeOrder and reqContractDetails share: con id,
// symbol, type, expiry, strike, right, multiplier, exchange, primary
// exchange, currency, local symbol, trading class.
void write_contract(FieldWriter& writer, const Contract& contract);

}  // namespace quendrix::tws::request
