#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quendrix::http {

// An Expires attribute read the lenient way cookies dates are read in
// practice (RFC 6265 section 5.1.1); nullopt when it names no valid date.
std::optional<std::chrono::system_clock::time_point> parse_cookie_date(std::string_view text);

}  // namespace quendrix::http
