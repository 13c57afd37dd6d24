#pragma once

#include <optional>
#include <string>
#include <variant>

namespace quendrix::http {

// The server answered with a status of 400 or above.
struct StatusError {
  int status = 0;
  std::string final_url;
  // The body as received; absent when it could not be read or exceeded the
  // agent's body limit.
  std::optional<std::string> body;
};

// No answer arrived: resolution, connection, TLS, time-out, bad address.
struct TransportError {
  std::string text;
};

using HttpError = std::variant<StatusError, TransportError>;

}  // namespace quendrix::http
