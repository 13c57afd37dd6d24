#pragma once

#include <termios.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace quendrix::term::detail {

// Writes all of `bytes` with write(2) alone, retrying after a signal; gives
// up on an error.
void write_all(int fd, std::string_view bytes);

// What it takes to give the terminal back and to take it again without
// ncurses: byte strings worked out at start, and the two tty modes.
struct TerminalModes {
  int input_fd = -1;
  int output_fd = -1;
  termios user{};     // as the console found it
  termios program{};  // as the console runs it
  std::string
      leave;  // undoes what start wrote: paste, keypad, attributes, alternate screen, cursor
  std::string enter;  // sets it again: alternate screen, keypad, meta, paste
  std::string hide_cursor;
};

// Shared by the console (the UI thread) and the threads that hold a
// TerminalHandover. The console writes to the terminal only under the lock
// and only while the state is Active.
class HandoverState {
 public:
  HandoverState();
  ~HandoverState();
  HandoverState(const HandoverState&) = delete;
  HandoverState& operator=(const HandoverState&) = delete;

  // The console's side; each with the lock held.
  std::unique_lock<std::timed_mutex> lock() { return std::unique_lock(lock_); }
  void arm(TerminalModes modes);
  bool may_write() const { return state_.load() == State::Active; }
  // Whether another thread gave the terminal back (for good or for a stop).
  bool given_away() const {
    const State now = state_.load();
    return now == State::Aside || now == State::GivenBack;
  }
  void disarm() { state_.store(State::Idle); }
  void cursor_hidden(bool hidden) { cursor_hidden_ = hidden; }
  // Any thread: whether the whole screen is to be drawn anew, once.
  bool repaint_pending() const { return repaint_.load(); }
  bool take_repaint() { return repaint_.exchange(false); }
  // Readable after wake() until drained.
  int wake_fd() const { return wake_read_; }
  void drain_wake() const;

  // The other threads' side.
  void wake() const;
  void give_back();
  void step_aside();
  void take_back();

 private:
  enum class State { Idle, Active, Aside, GivenBack };
  void leave_terminal(State next);

  std::timed_mutex lock_;
  std::atomic<State> state_{State::Idle};
  std::atomic<bool> repaint_{false};
  TerminalModes modes_;
  bool cursor_hidden_ = false;
  int wake_read_ = -1;
  int wake_write_ = -1;
};

}  // namespace quendrix::term::detail
