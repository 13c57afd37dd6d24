// A flood of key presses (a paste into a terminal without bracketed paste):
// every key is handled, one per pass, while frames are drawn only every
// 50 ms of the clock, and the frame after the last key is drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/loop/run_loop.h"
#include "app_harness.h"
#include "scripted_console.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::ScriptedConsole;

TEST(InputFlood, KeysAlreadyWaitingSkipFramesButTheLastKeyIsDrawn) {
  AppHarness h;
  // Each look at the clock is 1 us later: 200,000 passes take 0.2 s of it.
  auto now = std::make_shared<FramePacer::Clock::time_point>();
  h.app.services.clock = [now] { return *now += 1us; };
  ScriptedConsole console;
  console.report_waiting_input(true);
  console.set_idle_limit(1);  // one idle pass after the flood, then the script ends the loop
  // The configuration dialog, on its URL field.
  console.push_key(term::KeyEvent::key(term::KeyCode::Esc))
      .push_key(term::KeyEvent::key(term::KeyCode::Tab));
  constexpr std::size_t kKeys = 200'000;
  for (std::size_t i = 0; i < kKeys; ++i) console.push_char(i + 1 == kKeys ? U'Z' : U'x');

  EXPECT_FALSE(h.app.run(console));  // the script ran out

  ASSERT_EQ(h.app.mode, Mode::Configuration);
  EXPECT_EQ(h.app.config_form.base_url.size(), kKeys);
  EXPECT_LE(console.draw_calls(), 8u);  // one per 50 ms of the clock, and the last
  term::Buffer expected(term::Rect{0, 0, 80, 24});
  term::Frame frame(expected);
  h.app.draw(frame);
  EXPECT_EQ(console.last_frame(), expected);
}

TEST(InputFlood, FramePacerDrawsAtLeastEveryFiftyMilliseconds) {
  const FramePacer::Clock::time_point t0{};
  struct Case {
    const char* name;
    bool input_waiting;
    std::chrono::microseconds since_last_frame;
    bool draws;
  };
  const Case cases[] = {
      {"nothing waiting", false, 1us, true},
      {"input waiting, frame is fresh", true, 49'999us, false},
      {"input waiting, frame is 50 ms old", true, 50ms, true},
      {"clock went back", true, -1us, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer pacer;
    EXPECT_TRUE(pacer.should_draw(true, t0)) << "the first frame is always drawn";
    pacer.drawn(t0);
    EXPECT_EQ(pacer.should_draw(c.input_waiting, t0 + c.since_last_frame), c.draws);
  }
}

}  // namespace
}  // namespace quendrix
