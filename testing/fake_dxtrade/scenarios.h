#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

// Sets the platform up as the named scenario of the fake-dxtrade program
// describes it. False for an unknown name.
bool apply_scenario(std::string_view name, FakePlatform& platform);
std::vector<std::string> scenario_names();

}  // namespace quendrix::testing
