#pragma once

#include <string>

#include "state/state_event.h"

namespace quendrix {

// The status line for word that the broker's platform lost its link to the
// broker's servers, or has it back.
std::string platform_link_status(const StateEvent::PlatformLink& link);

}  // namespace quendrix
