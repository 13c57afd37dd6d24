#pragma once

#include <chrono>
#include <cstdint>

#include "core_error.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// Waits for TWS to confirm a cancel: success only on a cancelled status (or
// TWS's own "order canceled" notice); a refusal notice, the session ending or
// no confirmation within `bound` are errors naming what happened.
Result<void> wait_for_cancel(tws::Stream<tws::CancelReply>& replies, std::int32_t order_id,
                             std::chrono::milliseconds bound);

}  // namespace quendrix::ibkr
