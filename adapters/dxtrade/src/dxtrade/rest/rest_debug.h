#pragma once

namespace quendrix::dxtrade {

// The REST operations' own copy of the debug switch.
bool rest_debug_enabled();

}  // namespace quendrix::dxtrade
