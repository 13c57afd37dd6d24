/*
 * Implements the scripted console. The push calls append steps to the script; wait_event hands
 * them out one per call, skipping markers; discard_pending_input cuts the script at its first
 * marker; size, draw and restore return the error a test set, or else do and record their work.
 * The idle count that wait_event keeps is reset by each step it hands out, so only an unbroken run
 * of empty waits can end a test.
 */
#include "scripted_console.h"

#include <algorithm>
#include <iterator>

#include <poll.h>
#include <stdexcept>

namespace quendrix::testing {

ScriptedConsole& ScriptedConsole::push(term::Event event) {
  script_.emplace_back(std::move(event));
  return *this;
}

ScriptedConsole& ScriptedConsole::push_char(char32_t c, term::Modifiers m) {
  return push_key(term::KeyEvent::character(c, m));
}

ScriptedConsole& ScriptedConsole::push_error(std::string message) {
  script_.emplace_back(term::TermError{std::move(message)});
  return *this;
}

ScriptedConsole& ScriptedConsole::push_discard_marker() {
  script_.emplace_back(DiscardMarker{});
  return *this;
}

const term::Buffer& ScriptedConsole::last_frame() const {
  if (frames_.empty()) throw std::logic_error("no frame was drawn");
  return frames_.back();
}

term::TermResult<term::Size> ScriptedConsole::size() {
  if (size_error_) return std::unexpected(*size_error_);
  return size_;
}

term::TermResult<void> ScriptedConsole::draw(const term::Buffer& frame) {
  // A failed draw is neither counted nor kept, and the observer does not see it.
  if (draw_error_) return std::unexpected(*draw_error_);
  ++draw_calls_;
  frames_.push_back(frame);
  // Only the newest kKeptFrames (64) frames stay: the 65th draw drops the first.
  if (frames_.size() > kKeptFrames) frames_.pop_front();
  if (observer_) observer_(frame);
  return {};
}

term::TermResult<void> ScriptedConsole::hide_cursor() {
  ++hide_calls_;
  cursor_visible_ = false;
  return {};
}

term::TermResult<void> ScriptedConsole::show_cursor() {
  ++show_calls_;
  cursor_visible_ = true;
  return {};
}

term::TermResult<std::optional<term::Event>> ScriptedConsole::wait_event(
    std::chrono::milliseconds timeout, int wake_fd) {
  ++waits_;
  timeouts_.push_back(timeout);
  // Markers matter only to discard_pending_input; a wait passes over them as if absent.
  while (!script_.empty() && std::holds_alternative<DiscardMarker>(script_.front())) {
    script_.pop_front();
  }
  // Real waits do not touch idle_waits_, so they never reach the idle limit.
  if (script_.empty() && real_waits_) {
    pollfd pfd{wake_fd, POLLIN, 0};
    // poll takes an int of milliseconds, so longer timeouts are cut to the largest int.
    const int ms = static_cast<int>(std::min<long long>(timeout.count(), 0x7FFFFFFF));
    if (::poll(&pfd, 1, ms) > 0) ++woken_waits_;
    return std::nullopt;
  }
  if (script_.empty()) {
    // With the default limit of 1000, the 1001st empty wait in a row returns the error.
    if (++idle_waits_ > idle_limit_) {
      return std::unexpected(term::TermError{"scripted console: the script ran out"});
    }
    return std::nullopt;
  }
  idle_waits_ = 0;
  Step step = std::move(script_.front());
  script_.pop_front();
  if (auto* error = std::get_if<term::TermError>(&step)) return std::unexpected(std::move(*error));
  return std::optional<term::Event>(std::move(std::get<term::Event>(step)));
}

term::TermResult<bool> ScriptedConsole::input_waiting() {
  // A script that holds only markers still counts as input waiting.
  return report_waiting_ && !script_.empty();
}

term::TermResult<std::vector<term::KeyEvent>> ScriptedConsole::discard_pending_input() {
  ++discard_calls_;
  // Only the first marker counts; any later marker stays in the script for a later discard.
  const auto marker = std::find_if(script_.begin(), script_.end(), [](const Step& step) {
    return std::holds_alternative<DiscardMarker>(step);
  });
  if (marker == script_.end()) return std::vector<term::KeyEvent>{};
  // Errors are not input: they stay in the script.
  std::deque<Step> kept;
  std::vector<term::KeyEvent> dropped;
  // Of the steps before the marker, errors are kept, key presses are reported and dropped, and
  // every other event (key releases, non-key events) is dropped without a word.
  for (auto it = script_.begin(); it != marker; ++it) {
    if (std::holds_alternative<term::TermError>(*it)) kept.push_back(std::move(*it));
    const auto* event = std::get_if<term::Event>(&*it);
    const auto* key = event != nullptr ? std::get_if<term::KeyEvent>(event) : nullptr;
    if (key != nullptr && key->kind == term::KeyKind::Press) dropped.push_back(*key);
  }
  // The steps after the marker follow the kept errors in their old order; the marker itself goes.
  kept.insert(kept.end(), std::make_move_iterator(std::next(marker)),
              std::make_move_iterator(script_.end()));
  script_ = std::move(kept);
  return dropped;
}

term::TermResult<void> ScriptedConsole::restore() {
  ++restore_calls_;
  // The cursor counts as shown even when restore is told to fail.
  cursor_visible_ = true;
  if (restore_error_) return std::unexpected(*restore_error_);
  return {};
}

}  // namespace quendrix::testing
