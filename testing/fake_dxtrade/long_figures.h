#pragma once

#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

// The dxtrade scenario, its push channel then sending two working orders of
// long figures: BIGQTY 100000 at a limit of 104250.25 and BIGLMT 12500 at a
// limit of 38950.
void long_figure_orders(FakePlatform& platform);

}  // namespace quendrix::testing
