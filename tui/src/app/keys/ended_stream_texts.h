#pragma once

#include <string_view>

namespace quendrix {

// What the keys whose outcome would arrive on the broker's event stream say
// once that stream has ended.
inline constexpr std::string_view kListsRefreshedStreamEnded =
    "Lists refreshed; stream ended — press d, then c to reconnect";
inline constexpr std::string_view kNothingRefreshedStreamEnded =
    "Stream ended: nothing refreshed — press d, then c to reconnect";
inline constexpr std::string_view kNoSwitchStreamEnded =
    "Stream ended: no account switch — press d, then c to reconnect";
// What the keys that price from the quote say: the quotes no longer move.
inline constexpr std::string_view kStaleQuotesStreamEnded =
    "Stream ended: quotes are stale — press d, then c to reconnect";

}  // namespace quendrix
