#pragma once

#include "tws/field_cursor.h"
#include "tws/incoming.h"

namespace quendrix::tws::decode {

// Each reads the fields after the message id. Errors stay in the cursor.
OpenOrder open_order(FieldCursor& fields, int server_version);
ContractDetailsReply contract_details(FieldCursor& fields, int server_version);
SymbolSamples symbol_samples(FieldCursor& fields, int server_version);
ExecDetails exec_details(FieldCursor& fields, int server_version);

}  // namespace quendrix::tws::decode
