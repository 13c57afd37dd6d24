#pragma once

#include <chrono>

#include "app/app.h"
#include "term/console.h"
#include "term/event.h"
#include "term/terminal.h"

namespace quendrix {

// The steps of one pass of App::run, in the order it runs them; each is
// usable on its own.

// Takes a finished connect's outcome, if one is waiting.
void take_connect_result(App& app);
// Longest a pass spends applying broker events: under a flood the screen and
// the keys still get their turn, and what is left is taken on the next pass.
inline constexpr std::chrono::microseconds kDrainBudget{4'000};

// Applies queued broker events in arrival order, logging Orders events when
// an order logger runs, until none is left or `budget` is used up (at least
// one is applied); then the waker stays signalled, so the next pass comes at
// once. True when the budget ran out first: more may wait.
bool drain_events(App& app, std::chrono::nanoseconds budget = kDrainBudget);
// Drops a table selection whose row has left its list.
void clamp_selections(App& app);
term::TermResult<void> draw_screen(App& app, term::Terminal& terminal);
// The draw step: draw_screen, skipped while input floods in (FramePacer).
term::TermResult<void> draw_unless_flooded(App& app, term::Terminal& terminal,
                                           term::Console& console);
// Hands a key press to the handler of the current mode.
KeyOutcome dispatch_key(App& app, const term::KeyEvent& key);
// Waits up to refresh_ms for one input event and handles it; true when the
// user quits. Input typed while a handler blocked on the broker is dropped,
// so a held key does not repeat a broker operation; a "q" among it quits
// when the handler left the terminal in normal mode.
term::TermResult<bool> handle_input(App& app, term::Console& console);
// One whole pass: every step above in that order; true when the user quits.
term::TermResult<bool> run_pass(App& app, term::Terminal& terminal, term::Console& console);

}  // namespace quendrix
