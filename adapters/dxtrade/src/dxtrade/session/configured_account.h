#pragma once

#include <string_view>

#include "core_error.h"
#include "state/app_state.h"

namespace quendrix::dxtrade {

// The configured account.id is one the platform lists in `state` (or the
// list was cut at the store's bound); else a Config error naming it and the
// accounts listed.
Result<void> configured_account_listed(const AppState& state, std::string_view configured);

// The platform answered the switch to the configured account with `refusal`.
CoreError configured_account_refused(std::string_view configured, const CoreError& refusal);

// After the switch, `state` shows the configured account as current; else a
// Config error naming both.
Result<void> configured_account_current(const AppState& state, std::string_view configured);

}  // namespace quendrix::dxtrade
