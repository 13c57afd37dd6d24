#pragma once

#include <string_view>

#include "core_error.h"

namespace quendrix {

// Why an order, cancel or close naming the account the header shows went
// nowhere: the adapter trades on `account_id` now.
//
// The trader asked for the switch and the header has not followed yet.
CoreError switching_refusal(std::string_view account_id);
// The platform moved on its own and the header does not show it yet.
CoreError moved_account_refusal(std::string_view account_id);

}  // namespace quendrix
