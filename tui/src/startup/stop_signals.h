#pragma once

#include <chrono>

namespace quendrix {

// SIGTERM, SIGINT and SIGHUP (each unless it is ignored at start, as under
// nohup) are taken by a thread of their own instead of ending the process on
// the spot, so the terminal can be given back first. Call this before any
// other thread starts: every later thread inherits the blocked signals.
//
// While the screen is up a stop signal only asks the run loop to end; the
// process then ends by that signal once the terminal is restored
// (end_by_stop_signal), or after `grace` if that does not happen (a second
// signal ends it at once). With the screen down it ends the process at once.
void take_stop_signals(std::chrono::milliseconds grace = std::chrono::seconds(5));

// The stop signal that came, 0 while none did.
int stop_signal();

void set_screen_up(bool up);

// Ends the process by the stop signal that came, with its default action,
// as if it had never been taken; returns when none came.
void end_by_stop_signal();

}  // namespace quendrix
