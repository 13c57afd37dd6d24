#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "term/buffer.h"
#include "term/console.h"
#include "term/event.h"

namespace quendrix::testing {

// A console for driving a run loop in tests: a fixed size, a script of
// events and errors handed out one per wait, and a record of the frames
// drawn (the most recent `kKeptFrames` of them, so idle loops stay small).
// With the script used up a wait times out at once (nothing to read); after
// `idle_limit` such waits in a row it fails instead, so that a loop that
// never quits ends the test rather than hanging it.
//
// A discard marker stands for the moment a busy program looks at its input
// again: discard_pending_input() drops the events queued before the first
// marker (and the marker), as if they had been typed while the program was
// busy, and tells the key presses among them. Without a marker it drops
// nothing. Waits pass over markers.
//
// With real waits on, a wait with the script used up blocks until its time
// runs out or its wake descriptor turns readable, as a console with nobody
// typing does; such waits do not count towards the idle limit.
class ScriptedConsole final : public term::Console {
 public:
  struct DiscardMarker {};
  using Step = std::variant<term::Event, term::TermError, DiscardMarker>;

  explicit ScriptedConsole(term::Size size = {80, 24}) : size_(size) {}

  // Script building.
  ScriptedConsole& push(term::Event event);
  ScriptedConsole& push_key(term::KeyEvent key) { return push(term::Event{key}); }
  ScriptedConsole& push_char(char32_t c, term::Modifiers m = {});
  ScriptedConsole& push_error(std::string message);
  ScriptedConsole& push_discard_marker();
  // Errors for the other operations, from the next call on.
  void fail_size(std::optional<term::TermError> error) { size_error_ = std::move(error); }
  void fail_draw(std::optional<term::TermError> error) { draw_error_ = std::move(error); }
  void fail_restore(std::optional<term::TermError> error) { restore_error_ = std::move(error); }
  void set_size(term::Size size) { size_ = size; }
  void set_idle_limit(std::size_t waits) { idle_limit_ = waits; }
  // Whether input_waiting() tells of the script's queued events; off by
  // default, as for a user who types slower than the screen is drawn.
  void report_waiting_input(bool on) { report_waiting_ = on; }
  void wait_for_real(bool on) { real_waits_ = on; }
  // Called with every frame drawn, on the drawing thread.
  void on_draw(std::function<void(const term::Buffer&)> observer) {
    observer_ = std::move(observer);
  }

  static constexpr std::size_t kKeptFrames = 64;

  // What happened.
  const std::deque<term::Buffer>& frames() const { return frames_; }
  std::size_t draw_calls() const { return draw_calls_; }
  // The last frame drawn; throws std::logic_error before the first.
  const term::Buffer& last_frame() const;
  std::size_t waits() const { return waits_; }
  const std::vector<std::chrono::milliseconds>& wait_timeouts() const { return timeouts_; }
  // Real waits that ended because their wake descriptor was readable.
  std::size_t woken_waits() const { return woken_waits_; }
  int hide_cursor_calls() const { return hide_calls_; }
  int show_cursor_calls() const { return show_calls_; }
  bool cursor_visible() const { return cursor_visible_; }
  int restore_calls() const { return restore_calls_; }
  bool restored() const { return restore_calls_ > 0; }
  std::size_t pending() const { return script_.size(); }
  int discard_calls() const { return discard_calls_; }

  term::TermResult<term::Size> size() override;
  term::TermResult<void> draw(const term::Buffer& frame) override;
  term::TermResult<void> hide_cursor() override;
  term::TermResult<void> show_cursor() override;
  using term::Console::wait_event;
  term::TermResult<std::optional<term::Event>> wait_event(std::chrono::milliseconds timeout,
                                                          int wake_fd) override;
  term::TermResult<bool> input_waiting() override;
  term::TermResult<std::vector<term::KeyEvent>> discard_pending_input() override;
  term::TermResult<void> restore() override;

 private:
  term::Size size_;
  std::deque<Step> script_;
  bool report_waiting_ = false;
  bool real_waits_ = false;
  std::function<void(const term::Buffer&)> observer_;
  std::size_t woken_waits_ = 0;
  std::optional<term::TermError> size_error_;
  std::optional<term::TermError> draw_error_;
  std::optional<term::TermError> restore_error_;
  std::deque<term::Buffer> frames_;
  std::size_t draw_calls_ = 0;
  std::vector<std::chrono::milliseconds> timeouts_;
  std::size_t waits_ = 0;
  std::size_t idle_waits_ = 0;
  std::size_t idle_limit_ = 1000;
  int hide_calls_ = 0;
  int show_calls_ = 0;
  bool cursor_visible_ = true;
  int restore_calls_ = 0;
  int discard_calls_ = 0;
};

}  // namespace quendrix::testing
