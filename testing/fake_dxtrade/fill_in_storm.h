#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/push_step.h"

namespace quendrix::testing {

// A positions storm of `frames` text frames, `every` apart: each frame holds
// `lists` POSITIONS messages of `account`, each listing `positions`
// positions "P0", "P1"... of quantity f + 1 in frame f.
std::vector<PushStep> positions_storm(const std::string& account, std::size_t positions,
                                      std::size_t lists, std::size_t frames,
                                      std::chrono::milliseconds every);

// The dxtrade scenario, each order answered 5 s after it came: meanwhile the
// platform pushes the order WORKING, a positions storm, and then the order
// FILLED.
void fill_in_positions_storm(FakePlatform& platform);

}  // namespace quendrix::testing
