#include "handover_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

void HandoverState::leave_terminal(State next) {
  write_all(modes_.output_fd, modes_.leave);
  set_mode(modes_.input_fd, modes_.user);
  state_.store(next);
}

void HandoverState::give_back() {
  // The process ends right after: a draw that does not end within a second
  // (a terminal that stopped reading) is not waited for.
  std::unique_lock guard(lock_, std::defer_lock);
  (void)guard.try_lock_for(std::chrono::seconds(1));
  const State now = state_.load();
  if (now == State::Active) leave_terminal(State::GivenBack);
}

void HandoverState::step_aside() {
  std::unique_lock guard(lock_);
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
