#pragma once

#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

// Figures of many digits. The dxtrade scenario, its push channel then sending
// positions EURUSD 0.01 and GBPUSD 3, working orders EURUSD buy 0.25 at
// 1.08467, EURUSD buy 1 at 1.08412 and GBPUSD sell 1 at 1.2765, and EURUSD's
// instrument at precision 5 (GBPUSD has none). EURUSD is quoted 1.08457 /
// 1.08467, GBPUSD 1.2764 / 1.2766; an order for more than 2 is refused with
// kMarginRefusal.
void fx_figures(FakePlatform& platform);

inline constexpr const char* kMarginRefusal =
    "Not enough margin: the order needs 3510.38 USD and 2000.00 USD is available";

}  // namespace quendrix::testing
