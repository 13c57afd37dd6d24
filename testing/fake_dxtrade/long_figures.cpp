/*
 * Runs the dxtrade scenario on a default setup, then gives the push channel a script of its own.
 * The script first replays the snapshot frames for the current account. It then sends one ORDERS
 * frame with two working buy orders of large figures. set_push_script is called after DxTradeFake,
 * so this is the script that push connections opened afterwards play.
 */
#include "fake_dxtrade/long_figures.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/push_step.h"

namespace quendrix::testing {
namespace {

using nlohmann::json;

// Side is fixed to BUY; the createdTime values order the two orders.
json working_order(const char* id, const char* symbol, double quantity, double limit,
                   long long created) {
  return {{"orderId", id},         {"orderChainId", id},
          {"type", "LIMIT"},       {"instrument", symbol},
          {"side", "BUY"},         {"status", "WORKING"},
          {"quantity", quantity},  {"remainingQuantity", quantity},
          {"limitPrice", limit},   {"timeInForce", "GTC"},
          {"createdTime", created}};
}

}  // namespace

void long_figure_orders(FakePlatform& platform) {
  const DxTradeFakeSetup setup;
  DxTradeFake fake(platform, setup);
  std::vector<PushStep> steps;
  // The range-for keeps the returned vector alive for the whole loop, so each frame can be moved
  // out of it.
  for (std::string& frame : snapshot_frames(setup, setup.current_account))
    steps.push_back(PushStep::text(std::move(frame)));
  const json orders = {
      {"type", "ORDERS"},
      {"accountId", setup.current_account},
      {"body", json::array({working_order("9101", "BIGQTY", 100000, 104250.25, 1765000100000),
                            working_order("9102", "BIGLMT", 12500, 38950, 1765000200000)})}};
  steps.push_back(PushStep::text(push_frame(orders.dump())));
  platform.set_push_script(std::move(steps));
}

}  // namespace quendrix::testing
