#pragma once

#include <algorithm>
#include <cstdint>

namespace quendrix::term {

// A screen rectangle in cells. Right and bottom are exclusive and computed in
// 32 bits so that x + width never wraps.
struct Rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  constexpr std::uint32_t left() const { return x; }
  constexpr std::uint32_t top() const { return y; }
  constexpr std::uint32_t right() const { return std::uint32_t{x} + width; }
  constexpr std::uint32_t bottom() const { return std::uint32_t{y} + height; }
  constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
  constexpr bool empty() const { return width == 0 || height == 0; }

  constexpr bool contains(std::uint32_t col, std::uint32_t row) const {
    return col >= left() && col < right() && row >= top() && row < bottom();
  }

  // The rectangle less `margin` cells on every side (empty when too small).
  constexpr Rect inner(std::uint16_t margin) const {
    const std::uint32_t twice = 2u * margin;
    if (width < twice || height < twice) {
      return Rect{static_cast<std::uint16_t>(std::min<std::uint32_t>(x + margin, 0xFFFF)),
                  static_cast<std::uint16_t>(std::min<std::uint32_t>(y + margin, 0xFFFF)), 0, 0};
    }
    return Rect{static_cast<std::uint16_t>(x + margin), static_cast<std::uint16_t>(y + margin),
                static_cast<std::uint16_t>(width - twice),
                static_cast<std::uint16_t>(height - twice)};
  }

  // The overlap of two rectangles; empty (width or height 0) when they do not meet.
  constexpr Rect intersection(const Rect& other) const {
    const std::uint32_t l = std::max(left(), other.left());
    const std::uint32_t t = std::max(top(), other.top());
    const std::uint32_t r = std::min(right(), other.right());
    const std::uint32_t b = std::min(bottom(), other.bottom());
    if (r <= l || b <= t) {
      return Rect{static_cast<std::uint16_t>(std::min<std::uint32_t>(l, 0xFFFF)),
                  static_cast<std::uint16_t>(std::min<std::uint32_t>(t, 0xFFFF)), 0, 0};
    }
    return Rect{static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(t),
                static_cast<std::uint16_t>(r - l), static_cast<std::uint16_t>(b - t)};
  }

  // One row of this rectangle (empty when the row is outside it).
  constexpr Rect row(std::uint16_t index) const {
    if (index >= height) return Rect{x, y, width, 0};
    return Rect{x, static_cast<std::uint16_t>(y + index), width, 1};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quendrix::term
