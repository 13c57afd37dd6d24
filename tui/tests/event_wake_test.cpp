// Broker events and connect results end the loop's input wait, and frames
// that events alone bring about are paced.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/loop/run_loop.h"
#include "app_harness.h"
#include "scripted_console.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;
using testing::AppHarness;
using testing::ScriptedConsole;

StateEvent quote(double bid) {
  return StateEvent::PriceUpdate{Quote{.bid = bid, .ask = bid + 1, .symbol = "AAPL"}};
}

// The wait is long; what another thread sends during it ends it, and the
// next pass shows it. Both receivers count: events and a connect result.
TEST(EventWake, WhatArrivesDuringTheWaitEndsIt) {
  struct Case {
    const char* name;
    bool connect_result;
  };
  for (const Case c : {Case{"broker event", false}, Case{"connect result", true}}) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.app.refresh_ms = 5'000;
    h.app.active_symbol = "AAPL";
    auto [events, event_rx] = make_event_channel();
    h.app.event_rx = std::move(event_rx);
    auto [connects, connect_rx] = sync::make_channel<ConnectResult>();
    h.app.connect_rx = std::move(connect_rx);
    h.app.connecting = true;
    ScriptedConsole console;
    console.wait_for_real(true);
    term::Terminal terminal(console);
    std::jthread sender([&, c, events = std::move(events), connects = std::move(connects)] {
      std::this_thread::sleep_for(50ms);  // the loop is waiting by then
      if (c.connect_result) {
        (void)connects.send(std::unexpected(CoreError::config("no gateway")));
      } else {
        (void)events.send(quote(187.25));
      }
    });
    ASSERT_TRUE(run_pass(h.app, terminal, console));
    sender.join();
    EXPECT_EQ(console.woken_waits(), 1u);
    h.app.refresh_ms = 0;  // the next pass need not wait
    ASSERT_TRUE(run_pass(h.app, terminal, console));
    EXPECT_TRUE(console.last_frame().find(c.connect_result ? "Connection failed" : "187.25"));
  }
}

// An event that comes less than 8 ms after a frame waits for input only up
// to that mark; one that comes later ends the wait at once.
TEST(EventWake, EventsRightAfterAFrameWaitForTheEightMillisecondMark) {
  struct Case {
    const char* name;
    std::chrono::microseconds since_frame;
    std::vector<std::chrono::milliseconds> waits;
  };
  const Case cases[] = {
      {"3 ms after the frame", 3ms, {100ms, 5ms}},
      {"7.5 ms after the frame", 7'500us, {100ms, 1ms}},
      {"8 ms after the frame", 8ms, {100ms}},
      {"long after the frame", 2s, {100ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    const FramePacer::Clock::time_point t0{};
    h.app.services.clock = [now = t0 + c.since_frame] { return now; };
    h.app.frame_pacer.drawn(t0);
    auto [events, receiver] = make_event_channel();
    h.app.event_rx = std::move(receiver);
    ScriptedConsole console;
    (void)events.send(quote(1));
    ASSERT_TRUE(handle_input(h.app, console));
    EXPECT_EQ(console.wait_timeouts(), c.waits);
  }
}

// Under a flood the time up to the mark goes to applying what is queued, not
// to sleeping on it: the frame at the mark shows it, and the UI thread keeps
// up with the platform.
TEST(EventWake, WhatIsQueuedBeforeTheMarkIsAppliedWhileItIsAwaited) {
  AppHarness h;
  const FramePacer::Clock::time_point t0{};
  h.app.services.clock = [now = t0 + 3ms] { return now; };
  h.app.frame_pacer.drawn(t0);
  auto [events, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  ScriptedConsole console;
  for (int bid = 1; bid <= 3; ++bid) (void)events.send(quote(bid));
  ASSERT_TRUE(handle_input(h.app, console));
  const Quote* applied = h.app.app_state.quotes.find("AAPL");
  ASSERT_NE(applied, nullptr);
  EXPECT_EQ(applied->bid, 3);
  EXPECT_EQ(console.wait_timeouts(), (std::vector<std::chrono::milliseconds>{100ms, 5ms}));
}

// With nothing arriving the wait is one wait of refresh_ms: no wake-ups.
TEST(EventWake, AtRestTheWaitRunsItsWholeTime) {
  AppHarness h;
  h.app.refresh_ms = 30;
  auto [events, receiver] = make_event_channel();
  h.app.event_rx = std::move(receiver);
  ScriptedConsole console;
  console.wait_for_real(true);
  term::Terminal terminal(console);
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(run_pass(h.app, terminal, console));
  EXPECT_EQ(console.woken_waits(), 0u);
  EXPECT_EQ(console.wait_timeouts(), (std::vector<std::chrono::milliseconds>(3, 30ms)));
  EXPECT_EQ(console.draw_calls(), 1u);
}

}  // namespace
}  // namespace quendrix
