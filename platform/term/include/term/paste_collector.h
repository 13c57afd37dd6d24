#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "term/event.h"

namespace quendrix::term {

// Collects the text of a bracketed paste straight from the terminal's bytes,
// in large reads, up to the end marker ESC [ 2 0 1 ~: one look at each byte,
// so a paste of megabytes costs milliseconds. CR LF and a lone CR become
// "\n"; text beyond kMaxPasteBytes is read and dropped; ill-formed UTF-8
// comes out as U+FFFD.
class PasteCollector {
 public:
  // Takes bytes that followed the start marker; returns how many of them
  // belong to the paste: all, or those up to and including the end marker.
  std::size_t feed(std::string_view bytes);
  bool ended() const { return ended_; }
  // The text collected so far (a paste whose end never came is closed as it is).
  PasteEvent finish() const;

 private:
  void add_text(char byte);

  std::string text_;
  std::size_t marker_matched_ = 0;
  bool after_cr_ = false;
  bool ended_ = false;
};

}  // namespace quendrix::term
