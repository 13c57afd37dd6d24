/*
 * Turns a TWS link notice on the order-update stream into a PlatformLink event, logging its words
 * once; any other update gives none.
 */
#include "ibkr/stream/platform_link.h"

#include <string>
#include <utility>
#include <variant>

#include "diagnostics.h"
#include "ibkr/stream/notice_text.h"
#include "tws/error_notice.h"

namespace quendrix::ibkr {

std::optional<StateEvent::PlatformLink> platform_link_change(const tws::OrderUpdate& update) {
  const auto* notice = std::get_if<tws::ErrorNotice>(&update);
  if (notice == nullptr || !tws::is_link_notice(notice->code)) return std::nullopt;
  std::string words = notice_words(*notice);
  diagnostic("[ibkr] link notice: {}", words);
  // Every link code but the lost one counts as up, and only the restored-with-data-lost code sets
  // `data_lost`.
  return StateEvent::PlatformLink{.up = notice->code != tws::kLinkLostCode,
                                  .data_lost = notice->code == tws::kLinkRestoredDataLostCode,
                                  .notice = std::move(words)};
}

}  // namespace quendrix::ibkr
