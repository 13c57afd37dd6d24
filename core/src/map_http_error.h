#pragma once

#include <cstddef>

#include "core_error.h"
#include "http/http_error.h"

namespace quendrix {

// Bodies longer than this are not shown in an HTTP error text.
inline constexpr std::size_t kMaxErrorBodyBytes = 10'485'760;

// Always the Http variant: "HTTP {} from {}: {}" for a status answer, the
// client's own text for a transport failure.
CoreError map_http_error(const http::HttpError& error);

}  // namespace quendrix
