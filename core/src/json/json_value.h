#pragma once

#include <nlohmann/json.hpp>

namespace quendrix {

// A JSON value tree as received, for fields kept unread (`instruments`,
// `takeProfit`, ...). Trees reaching records are at most 128 levels deep.
using JsonValue = nlohmann::json;

}  // namespace quendrix
