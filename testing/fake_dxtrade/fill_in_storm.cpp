/*
 * Builds a positions storm as push steps and plays it inside the dxtrade scenario before the fill.
 * positions_envelope writes one POSITIONS message as JSON. positions_storm wraps it with
 * push_frame, repeats it `lists` times into one text step and delays each step by `every`.
 * fill_in_positions_storm puts the steps into the setup's before_fill and hands the setup to
 * DxTradeFake.
 */
#include "fake_dxtrade/fill_in_storm.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "fake_dxtrade/dxtrade_routes.h"

namespace quendrix::testing {
namespace {

using json = nlohmann::json;

// Example: positions 2, quantity 3 gives two entries, uid and symbol "P0" then "P1", each of
// quantity 3.
std::string positions_envelope(const std::string& account, std::size_t positions,
                               std::size_t quantity) {
  json list = json::array();
  for (std::size_t i = 0; i < positions; ++i) {
    const std::string code = "P" + std::to_string(i);
    list.push_back({{"uid", code}, {"quantity", quantity}, {"symbol", code}});
  }
  return json{{"type", "POSITIONS"}, {"accountId", account}, {"body", std::move(list)}}.dump();
}

}  // namespace

std::vector<PushStep> positions_storm(const std::string& account, std::size_t positions,
                                      std::size_t lists, std::size_t frames,
                                      std::chrono::milliseconds every) {
  std::vector<PushStep> steps;
  steps.reserve(frames);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    // The quantity is frame + 1, so frame 0 carries 1, frame 1 carries 2, and so on; no two frames
    // are alike. The `lists` copies are joined back to back into one text step.
    const std::string message = push_frame(positions_envelope(account, positions, frame + 1));
    std::string text;
    for (std::size_t i = 0; i < lists; ++i) text += message;
    steps.push_back(std::move(PushStep::text(std::move(text)).after(every)));
  }
  return steps;
}

void fill_in_positions_storm(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  // The 5 s answer delay leaves time for all 1,600 steps, at 1 ms apart, to play between WORKING
  // and FILLED.
  setup.order_answer_delay = std::chrono::seconds(5);
  // Some 6,400 lists of 16 in 2 s: more than the terminal's channel and
  // the records that once waited behind it hold together.
  setup.before_fill =
      positions_storm(setup.current_account, 16, 4, 1'600, std::chrono::milliseconds(1));
  DxTradeFake(platform, std::move(setup));
}

}  // namespace quendrix::testing
