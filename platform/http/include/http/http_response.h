#pragma once

#include <expected>
#include <string>
#include <vector>

#include "http/http_header.h"

namespace quendrix::http {

// A final answer below 400 (an answer of 400 or more is a StatusError).
struct Response {
  int status = 0;
  // The address of the answer after redirects.
  std::string final_url;
  // The answer's headers in wire order.
  Headers headers;
  // Every Set-Cookie value of the answer, in order.
  std::vector<std::string> set_cookies;
  // The decoded body, or why it could not be read: larger than the agent's
  // limit, cut off, stalled, or in an encoding that does not decode.
  std::expected<std::string, std::string> body;
  // The body's error is a read that timed out (no data for too long, or the
  // answer's time bound passed).
  bool body_timed_out = false;

  // The body with ill-formed UTF-8 replaced by U+FFFD, or the body's error.
  // For JSON, hand `body` to the core's JSON reader.
  std::expected<std::string, std::string> text() const;
};

}  // namespace quendrix::http
