#pragma once

#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

// The dxtrade scenario, each order answered 30 s after it came: a program
// stopped meanwhile is busy in the call.
void very_late_order_answers(FakePlatform& platform);

}  // namespace quendrix::testing
