#include "fake_dxtrade/scenarios.h"

#include <functional>
#include <utility>

#include "fake_dxtrade/dxtrade_routes.h"

namespace quendrix::testing {
namespace {

struct Scenario {
  std::string_view name;
  std::function<void(FakePlatform&)> set_up;
};

// Each scenario names what the platform does; add one line per scenario.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"empty", [](FakePlatform&) {}},
      // Two paper accounts, a position, a working order, quotes on subscription.
      {"dxtrade", [](FakePlatform& platform) { DxTradeFake(platform, DxTradeFakeSetup{}); }},
  };
  return all;
}

}  // namespace

bool apply_scenario(std::string_view name, FakePlatform& platform) {
  for (const auto& scenario : scenarios()) {
    if (scenario.name == name) {
      scenario.set_up(platform);
      return true;
    }
  }
  return false;
}

std::vector<std::string> scenario_names() {
  std::vector<std::string> names;
  for (const auto& scenario : scenarios()) names.emplace_back(scenario.name);
  return names;
}

}  // namespace quendrix::testing
