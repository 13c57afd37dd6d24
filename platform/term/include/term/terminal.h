#pragma once

#include <functional>

#include "term/buffer.h"
#include "term/console.h"
#include "term/frame.h"

namespace quendrix::term {

// Draws whole frames on a console: each draw builds a new frame at the
// console's current size, lets the caller paint it, sends it (the console
// writes only what changed) and hides the cursor.
class Terminal {
 public:
  explicit Terminal(Console& console) : console_(console) {}

  TermResult<void> draw(const std::function<void(Frame&)>& paint);
  // Whether the console's size differs from the last frame's.
  TermResult<bool> resized();
  // The frame of the last successful draw.
  const Buffer& last_frame() const { return frame_; }
  Console& console() { return console_; }

 private:
  Console& console_;
  Buffer frame_;
};

}  // namespace quendrix::term
