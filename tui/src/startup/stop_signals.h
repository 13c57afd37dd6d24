#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace quendrix {

// SIGTERM, SIGINT, SIGHUP and SIGQUIT (each unless it is ignored at start,
// as under nohup), SIGTSTP (unless ignored) and SIGCONT are taken by a
// thread of their own instead of acting on the spot, so the terminal can be
// given back first. Call this before any other thread starts: every later
// thread inherits the blocked signals.
//
// While the screen is up a stop signal asks the run loop to end and wakes
// its input wait; the process then ends by that signal once the terminal is
// restored (end_by_stop_signal). When that does not happen within `grace`
// (the UI thread is busy), or a second stop signal comes, the signal thread
// gives the screen back itself and ends the process. With the screen down a
// stop signal ends the process at once. SIGTSTP stops the process with the
// terminal given back; SIGCONT takes it again.
void take_stop_signals(std::chrono::milliseconds grace = std::chrono::seconds(5));

// The stop signal that came, 0 while none did.
int stop_signal();

void set_screen_up(bool up);

// What the signal thread does to the screen while it is up. Each may be
// called from the signal thread at any time until end_screen_hooks().
struct ScreenHooks {
  std::function<void()> wake;        // the run loop's input wait ends at once
  std::function<void()> give_back;   // the process ends now: the terminal, then the held lines
  std::function<void()> step_aside;  // before the process stops
  std::function<void()> take_back;   // after it continued
};

void set_screen_hooks(ScreenHooks hooks);

// Drops the hooks. While the returned lock is held the signal thread leaves
// the screen alone and waits (a little while) before it ends the process:
// hold it while the screen is given back.
std::unique_lock<std::timed_mutex> end_screen_hooks();

// Ends the process by the stop signal that came, with its default action,
// as if it had never been taken; returns when none came.
void end_by_stop_signal();

}  // namespace quendrix
