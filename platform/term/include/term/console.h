#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "term/buffer.h"
#include "term/event.h"

namespace quendrix::term {

// A failed terminal operation; the message is meant for the user.
struct TermError {
  std::string message;
  friend bool operator==(const TermError&, const TermError&) = default;
};

template <class T>
using TermResult = std::expected<T, TermError>;

struct Size {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A full-screen console, already set up when handed out.
class Console {
 public:
  virtual ~Console() = default;

  virtual TermResult<Size> size() = 0;
  // Shows the frame. Only cells that differ from what is on the screen are sent.
  virtual TermResult<void> draw(const Buffer& frame) = 0;
  virtual TermResult<void> hide_cursor() = 0;
  virtual TermResult<void> show_cursor() = 0;
  // Waits up to `timeout` (0: not at all) for one input event; nothing when
  // none came in time, or when `wake_fd` (unless -1) was or turned readable
  // first. The wake descriptor is only watched, never read.
  virtual TermResult<std::optional<Event>> wait_event(std::chrono::milliseconds timeout,
                                                      int wake_fd) = 0;
  TermResult<std::optional<Event>> wait_event(std::chrono::milliseconds timeout) {
    return wait_event(timeout, -1);
  }
  // Whether input is already there to be read, without reading or waiting.
  virtual TermResult<bool> input_waiting() = 0;
  // Drops the input typed but not yet read, so keys pressed while the program
  // was busy do not act afterwards; tells which key presses it dropped, for
  // a key that must count all the same.
  virtual TermResult<std::vector<KeyEvent>> discard_pending_input() = 0;
  // Gives the terminal back: raw mode off, alternate screen left, cursor
  // shown. Later calls do nothing; destroying the console restores too.
  virtual TermResult<void> restore() = 0;
};

}  // namespace quendrix::term
