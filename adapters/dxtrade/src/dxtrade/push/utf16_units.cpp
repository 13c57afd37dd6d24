/*
 * Counts UTF-16 units over UTF-8 text in three ways: a plain walk from a known boundary, a ruler
 * that jumps to the nearest mark for long spans, and a tally that resumes as the text grows. Each
 * step decodes one sequence or one stray byte.
 */
#include "dxtrade/push/utf16_units.h"

#include <algorithm>

#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

// Short spans are walked; longer ones start from the nearest mark.
constexpr std::size_t kWalkedUnits = 64;
// A mark is taken at the first boundary at least this many bytes past the previous mark.
constexpr std::size_t kMarkStride = 64;
// The decoding at a position reads at most this many bytes.
constexpr std::size_t kLongestSequence = 4;

struct Step {
  std::size_t bytes;
  std::size_t units;
};

Step step_at(std::string_view text, std::size_t pos) {
  const std::size_t length = text::utf8_sequence_length(text, pos);
  // A length of 0 is taken as one stray byte, so every step moves forward.
  const std::size_t bytes = length == 0 ? 1 : length;
  return {bytes, bytes == 4 ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

Measured walk_utf16_units(std::string_view text, std::size_t pos, std::size_t counted,
                          std::size_t target) {
  while (counted < target) {
    if (pos >= text.size()) return {Reach::Short, pos};
    const Step step = step_at(text, pos);
    // For example, with target 5, 4 already counted and a four-byte sequence next, counting it
    // would reach 6, so the span ends before that sequence.
    if (counted + step.units > target) return {Reach::Splits, pos};
    counted += step.units;
    pos += step.bytes;
  }
  return {Reach::Complete, pos};
}

Measured Utf16Ruler::advance(std::size_t start, std::size_t units) {
  if (units <= kWalkedUnits) return walk_utf16_units(text_, start, 0, units);
  const std::size_t before = units_before(start);
  build_marks();
  if (units > total_units_ - before) return {Reach::Short, text_.size()};
  const std::size_t target = before + units;
  auto after = std::upper_bound(marks_.begin(), marks_.end(), target,
                                [](std::size_t t, const Mark& m) { return t < m.units; });
  const Mark& mark = *std::prev(after);  // marks_ starts at {0, 0}
  // The walk starts at the later of the mark and start, so bytes before start are never counted
  // again.
  const Mark from = mark.pos > start ? mark : Mark{start, before};
  return walk_utf16_units(text_, from.pos, from.units, target);
}

std::size_t Utf16Ruler::units_before(std::size_t boundary) {
  // Going back behind the cursor restarts from the last mark at or before the boundary, not from
  // zero.
  if (boundary < cursor_.pos) {
    build_marks();
    auto after = std::upper_bound(marks_.begin(), marks_.end(), boundary,
                                  [](std::size_t b, const Mark& m) { return b < m.pos; });
    cursor_ = *std::prev(after);
  }
  while (cursor_.pos < boundary && cursor_.pos < text_.size()) {
    const Step step = step_at(text_, cursor_.pos);
    cursor_.pos += step.bytes;
    cursor_.units += step.units;
  }
  return cursor_.units;
}

void Utf16Ruler::build_marks() {
  if (!marks_.empty()) return;
  marks_.reserve(text_.size() / kMarkStride + 2);
  Mark at{0, 0};
  marks_.push_back(at);
  std::size_t next = kMarkStride;
  while (at.pos < text_.size()) {
    const Step step = step_at(text_, at.pos);
    at.pos += step.bytes;
    at.units += step.units;
    if (at.pos >= next) {
      marks_.push_back(at);
      next = at.pos + kMarkStride;
    }
  }
  total_units_ = at.units;
}

Measured Utf16Tally::measure(std::string_view text) {
  // Bytes within four of the end are stepped here only when they are ASCII, whose decoding no
  // later byte can change.
  while (
      counted_ < target_ && pos_ < text.size() &&
      (pos_ + kLongestSequence <= text.size() || static_cast<unsigned char>(text[pos_]) < 0x80)) {
    const Step step = step_at(text, pos_);
    if (counted_ + step.units > target_) return {Reach::Splits, pos_};
    counted_ += step.units;
    pos_ += step.bytes;
  }
  // The last few bytes as they stand; a later byte may still join them.
  return walk_utf16_units(text, pos_, counted_, target_);
}

}  // namespace quendrix::dxtrade
