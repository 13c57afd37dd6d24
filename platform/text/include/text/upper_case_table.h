#pragma once

#include <array>

namespace quendrix::text {

// One code point whose upper case is a single other code point.
struct SimpleUpper {
  char32_t from;
  char32_t to;
};

// One code point whose upper case is two or three code points (0 pads).
struct SpecialUpper {
  char32_t from;
  std::array<char32_t, 3> to;
};

// Both sorted by `from`.
extern const std::array<SimpleUpper, 1423> kSimpleUpper;
extern const std::array<SpecialUpper, 102> kSpecialUpper;

}  // namespace quendrix::text
