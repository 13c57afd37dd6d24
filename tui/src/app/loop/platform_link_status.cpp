#include "app/loop/platform_link_status.h"

#include <fmt/format.h>

namespace quendrix {

std::string platform_link_status(const StateEvent::PlatformLink& link) {
  if (!link.up) return fmt::format("TWS link lost: {}", link.notice);
  // Updates sent while the link was down may never have come: the lists
  // shown can be stale.
  if (link.data_lost)
    return fmt::format("TWS link restored: {} — press r to read again", link.notice);
  return fmt::format("TWS link restored: {}", link.notice);
}

}  // namespace quendrix
