/*
 * Sets up the dxtrade fake with order answers delayed by 30 seconds and every other setting at its
 * default.
 */
#include "fake_dxtrade/stop_scenarios.h"

#include <chrono>
#include <utility>

#include "fake_dxtrade/dxtrade_routes.h"

namespace quendrix::testing {

void very_late_order_answers(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.order_answer_delay = std::chrono::seconds(30);
  DxTradeFake(platform, std::move(setup));
}

}  // namespace quendrix::testing
