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

}  // namespace quendrix
