#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_request.h"

namespace quendrix::http {

// libcurl's header lines for one hop, in wire order after Host and
// User-Agent: the request's headers, Content-Length for a body, then the
// agent's own Cookie header when it is not empty; lines that keep libcurl's
// own defaults (Accept, Accept-Encoding, Expect, Content-Type) off the wire
// follow. An error names the header that may not be sent (never its value).
std::expected<std::vector<std::string>, std::string> header_lines(
    const Headers& headers, Method method, const std::optional<std::string>& body,
    std::string_view store_cookie);

}  // namespace quendrix::http
