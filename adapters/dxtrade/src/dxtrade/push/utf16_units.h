#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quendrix::dxtrade {

// Length prefixes count UTF-16 code units of UTF-8 text: a four-byte
// sequence is two units, every other sequence (or stray byte) one.
enum class Reach {
  Complete,  // the units end at a sequence boundary
  Short,     // the text ends first
  Splits,    // the units end inside a four-byte sequence
};

struct Measured {
  Reach reach;
  std::size_t end;
};

// Walks from the boundary `pos` (with `counted` units before it) until
// `target` units are counted.
Measured walk_utf16_units(std::string_view text, std::size_t pos, std::size_t counted,
                          std::size_t target);

// Measures spans of one text in UTF-16 code units in time that does not grow
// with the span: a long announced length is looked up in marks taken every
// few bytes (built on first need), not walked unit by unit.
class Utf16Ruler {
 public:
  explicit Utf16Ruler(std::string_view text) : text_(text) {}

  // Where the `units` code units that start at the boundary `start` end.
  // Cheapest when successive starts do not go back.
  Measured advance(std::size_t start, std::size_t units);

 private:
  struct Mark {
    std::size_t pos;
    std::size_t units;  // before pos
  };

  std::size_t units_before(std::size_t boundary);
  void build_marks();

  std::string_view text_;
  Mark cursor_{0, 0};
  std::vector<Mark> marks_;
  std::size_t total_units_ = 0;
};

// The units of one message whose text arrives in pieces: counts only bytes
// whose decoding no later byte can change, so each byte is walked once.
class Utf16Tally {
 public:
  Utf16Tally() = default;
  Utf16Tally(std::size_t start, std::size_t target) : pos_(start), target_(target) {}

  // `text` is what has arrived so far, longer than at the last call.
  Measured measure(std::string_view text);

 private:
  std::size_t pos_ = 0;
  std::size_t counted_ = 0;
  std::size_t target_ = 0;
};

}  // namespace quendrix::dxtrade
