#pragma once

#include "tws/field_cursor.h"
#include "tws/incoming.h"

namespace quendrix::tws::decode {

// The contract block that position, execDetails and openOrder share:
// con id, symbol, type, expiry, strike, right, [multiplier], exchange,
// currency, local symbol, [trading class].
void contract_fields(FieldCursor& fields, Contract& contract, bool with_multiplier,
                     bool with_trading_class);

// Each reads the fields after the message id. Errors stay in the cursor.
OpenOrder open_order(FieldCursor& fields, int server_version);
ContractDetailsReply contract_details(FieldCursor& fields, int server_version);
SymbolSamples symbol_samples(FieldCursor& fields, int server_version);
ExecDetails exec_details(FieldCursor& fields, int server_version);

}  // namespace quendrix::tws::decode
