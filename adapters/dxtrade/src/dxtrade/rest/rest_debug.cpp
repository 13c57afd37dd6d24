/*
 * Answers from a single DebugSwitch, built on the first call.
 */
#include "dxtrade/rest/rest_debug.h"

#include "debug_switch.h"

namespace quendrix::dxtrade {

bool rest_debug_enabled() {
  static DebugSwitch flag;
  return flag.enabled();
}

}  // namespace quendrix::dxtrade
