#pragma once

#include <optional>

#include "state/state_event.h"
#include "tws/messages.h"

namespace quendrix::ibkr {

// The event for TWS's notice that its link to IB's servers is lost or back,
// with one "[ibkr] link notice" line; none for any other update.
std::optional<StateEvent::PlatformLink> platform_link_change(const tws::OrderUpdate& update);

}  // namespace quendrix::ibkr
