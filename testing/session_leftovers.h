#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "process_health.h"

namespace quendrix::testing {

// How long an ended session's threads and sockets may take to go, and how
// much CPU the process may use over a quiet window after that: an idle
// process uses next to nothing, a thread left spinning far more.
struct LeftoverBounds {
  std::chrono::milliseconds settle;
  std::chrono::milliseconds quiet_window;
  std::chrono::milliseconds most_cpu_while_quiet;
};

// Every thread of the session has ended, nothing spins, and (with
// `descriptors`) every socket of it is closed.
inline void expect_session_left_nothing(const ProcessFigures& before, const std::string& name,
                                        const LeftoverBounds& bounds, bool descriptors = true) {
  EXPECT_TRUE(
      settles_within(bounds.settle, [&] { return process_figures().threads <= before.threads; }))
      << name << ": " << process_figures().threads << " threads, " << before.threads << " before";
  if (descriptors) {
    EXPECT_TRUE(settles_within(bounds.settle,
                               [&] { return process_figures().descriptors <= before.descriptors; }))
        << name << ": " << process_figures().descriptors << " descriptors, " << before.descriptors
        << " before";
  }
  // A quiet window within the settle time: a session's last teardown may
  // still be running on a loaded machine, where a spinning thread gets only
  // a share of a core and never leaves a window quiet.
  EXPECT_TRUE(settles_within(
      bounds.settle,
      [&] { return cpu_used_over(bounds.quiet_window) < bounds.most_cpu_while_quiet; }))
      << name << ": spins";
}

// Runs `cycle` (given its index) `cycles` times and checks the process ends
// as it began: as many threads and descriptors once `settle` has passed, the
// heap grown by less than `heap_room` bytes. The figures are printed and kept
// with the test's result.
inline void expect_cycles_leave_nothing(int cycles, const std::function<bool(int)>& cycle,
                                        long long heap_room, std::chrono::milliseconds settle) {
  const ProcessFigures before = process_figures();
  const std::size_t heap_before = heap_bytes_in_use();
  for (int i = 0; i < cycles; ++i) ASSERT_TRUE(cycle(i)) << "cycle " << i;
  const CycleFigures figures = figures_after_cycles(cycles, before, heap_before, settle);
  EXPECT_TRUE(figures.settled);
  const std::string text = figures.text();
  ::testing::Test::RecordProperty("figures", text);
  std::printf("%s\n", text.c_str());
  // Fewer is no leak: a thread of the first use (a resolver's, say) may
  // still have been ending when `before` was taken.
  EXPECT_LE(figures.after.threads, figures.before.threads) << text;
  EXPECT_LE(figures.after.descriptors, figures.before.descriptors) << text;
  EXPECT_LT(figures.heap_growth(), heap_room) << text;
}

}  // namespace quendrix::testing
