#include "handover_state.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "term/terminal_handover.h"

namespace quendrix::term {
namespace detail {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

namespace {

// Plain write(2) and tcsetattr(3) on this side: nothing of ncurses, whose
// state belongs to the UI thread.
void set_mode(int fd, const termios& mode) {
  while (::tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
}

// The longest a hand-over waits for a draw under way, and then for the
// terminal to take the leave sequence: a terminal that takes no output (a
// stalled link) holds neither the stop nor the end of the process.
constexpr auto kDrawWait = std::chrono::milliseconds(500);
constexpr auto kLeaveWriteWait = std::chrono::milliseconds(500);

// Writes through a description of its own opened non-blocking, so that the
// console's descriptor keeps its flags; what the terminal has not taken by
// the deadline is dropped.
void write_without_blocking(int fd, std::string_view bytes) {
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  const int out = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (out < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kLeaveWriteWait;
  while (!bytes.empty()) {
    const ssize_t n = ::write(out, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{out, POLLOUT, 0};
    (void)::poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 50)));
  }
  ::close(out);
}

}  // namespace

HandoverState::HandoverState() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
}

HandoverState::~HandoverState() {
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

void HandoverState::arm(TerminalModes modes) {
  modes_ = std::move(modes);
  state_.store(State::Active);
}

void HandoverState::drain_wake() const {
  char bytes[64];
  while (wake_read_ >= 0 && ::read(wake_read_, bytes, sizeof bytes) > 0) {
  }
}

void HandoverState::wake() const {
  // A full pipe is readable already.
  if (wake_write_ >= 0) (void)!::write(wake_write_, "w", 1);
}

// The modes first: they need no output, so the user's terminal is usable
// again even when it takes none of the leave sequence.
void HandoverState::leave_terminal(State next) {
  set_mode(modes_.input_fd, modes_.user);
  write_without_blocking(modes_.output_fd, modes_.leave);
  state_.store(next);
}

// A draw that does not end soon (a terminal that stopped reading) is not
// waited for: the process is about to end or to stop.
void HandoverState::give_back() {
  std::unique_lock guard(lock_, std::defer_lock);
  (void)guard.try_lock_for(kDrawWait);
  if (state_.load() == State::Active) leave_terminal(State::GivenBack);
}

void HandoverState::step_aside() {
  std::unique_lock guard(lock_, std::defer_lock);
  (void)guard.try_lock_for(kDrawWait);
  if (state_.load() == State::Active) leave_terminal(State::Aside);
}

void HandoverState::take_back() {
  std::unique_lock guard(lock_);
  const State now = state_.load();
  if (now != State::Active && now != State::Aside) return;
  // Changing the modes from the background would stop the process again.
  if (::tcgetpgrp(modes_.input_fd) != ::getpgrp()) return;
  set_mode(modes_.input_fd, modes_.program);
  write_all(modes_.output_fd, modes_.enter);
  if (cursor_hidden_) write_all(modes_.output_fd, modes_.hide_cursor);
  state_.store(State::Active);
  repaint_.store(true);
  wake();
}

}  // namespace detail

TerminalHandover::TerminalHandover() : state_(std::make_shared<detail::HandoverState>()) {}

void TerminalHandover::wake() const { state_->wake(); }
void TerminalHandover::give_back() const { state_->give_back(); }
void TerminalHandover::step_aside() const { state_->step_aside(); }
void TerminalHandover::take_back() const { state_->take_back(); }

}  // namespace quendrix::term
