#pragma once

#include <algorithm>
#include <cstdint>

#include "term/rect.h"

namespace quendrix {

// The w x h rectangle centred in `area`, clipped to it.
inline term::Rect centered_rect(std::uint16_t width, std::uint16_t height, term::Rect area) {
  const std::uint16_t w = std::min(width, area.width);
  const std::uint16_t h = std::min(height, area.height);
  return term::Rect{static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
                    static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

}  // namespace quendrix
