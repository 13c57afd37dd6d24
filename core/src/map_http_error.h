#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core_error.h"

namespace quendrix {

// Bodies longer than this are not shown in an HTTP error text.
inline constexpr std::size_t kMaxErrorBodyBytes = 10'485'760;

// A status answer of 400 or above as the Http variant: "HTTP {}: {} (from {})"
// with the body, or "HTTP {} from {}" for a body that is empty, absent or too
// long to show.
CoreError map_http_status(int status, std::string_view final_url,
                          const std::optional<std::string>& body);

}  // namespace quendrix
