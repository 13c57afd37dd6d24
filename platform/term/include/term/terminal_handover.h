#pragma once

#include <memory>

namespace quendrix::term {

namespace detail {
class HandoverState;
}  // namespace detail

// The console's terminal as other threads may touch it while the console is
// up (a signal thread): each call waits for a draw under way to end, and
// does nothing before the console is open or after it gave the terminal
// back itself. Copies share one terminal.
class TerminalHandover {
 public:
  TerminalHandover();

  // Ends the console's input wait at once (the next one, if none is under way).
  void wake() const;
  // Gives the terminal back for good, as the console's restore() would, when
  // the process is about to end without the UI thread: raw mode off,
  // bracketed paste and keypad off, alternate screen left, cursor shown.
  // Waits at most a second for a draw under way.
  void give_back() const;
  // Gives the terminal back before the process stops; the console draws
  // nothing until take_back().
  void step_aside() const;
  // After the process continued, in the foreground: sets every mode the
  // console set at start again (raw mode, alternate screen, keypad,
  // bracketed paste, the cursor as it was) and has the whole screen drawn
  // anew. In the background it waits for the next continue.
  void take_back() const;

  // The console's side.
  const std::shared_ptr<detail::HandoverState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::HandoverState> state_;
};

}  // namespace quendrix::term
