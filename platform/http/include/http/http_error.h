#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quendrix::http {

// The server answered with a status of 400 or above.
struct StatusError {
  int status = 0;
  std::string final_url;
  // The body as received; absent when it could not be read or exceeded the
  // agent's body limit.
  std::optional<std::string> body;
  // Every Set-Cookie value of the answer, in order.
  std::vector<std::string> set_cookies{};
};

// No answer arrived: resolution, connection, TLS, time-out, bad address,
// a header value that may not be sent, a refused redirect.
struct TransportError {
  std::string text;
  // The request had gone out, whole or in part, so the peer may have acted
  // on it: its outcome is unknown.
  bool request_sent = false;
};

using HttpError = std::variant<StatusError, TransportError>;

}  // namespace quendrix::http
