#pragma once

#include <string>
#include <string_view>

#include "core_error.h"
#include "ws/ws_connection.h"

namespace quendrix::dxtrade {

// The push channel's URL: the base with https:// made wss:// and http://
// made ws://, then /client/connector and the Atmosphere query.
std::string push_url(std::string_view base);

// The Host header for a base: the text after its first "://" up to the next
// "://" or the end, cut at its first '/'.
std::string push_host(std::string_view base);

// The opening handshake: Host, the session's Cookie header and Origin (the
// base as it is). Connection, Upgrade, the version and the random key are the
// WebSocket client's own. A URL that is not a valid URI or a header value
// that a header may not carry fails with "Failed to build WS request: {}".
Result<ws::HandshakeRequest> push_handshake_request(std::string_view base,
                                                    std::string_view cookie_header);

}  // namespace quendrix::dxtrade
