#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/http_error.h"
#include "http/http_request.h"
#include "http/http_response.h"

namespace quendrix::http {

inline constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;

struct AgentSettings {
  // Sent on every request, right after Host.
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{30'000};
  // An open connection that moves no data for this long fails the request.
  std::chrono::milliseconds stall_timeout{30'000};
  // Upper bound of one request and answer, redirects aside.
  std::chrono::milliseconds transfer_timeout{90'000};
  int max_redirects = 5;
  std::size_t max_body_bytes = kMaxBodyBytes;
  // PEM roots that TLS peers are verified against; empty means the built-in
  // set. Tests put their own CA here. Verification cannot be switched off.
  std::string root_certificates;
  // The cookie store's clock (expiry); the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> clock;
};

using Result = std::expected<Response, HttpError>;

// A browser-like HTTP/1.1 client: no proxy ever, redirects followed by the
// agent itself, an RFC 6265 cookie store of its own whose Cookie header goes
// after the request's headers, bodies decoded (gzip, deflate, br, zstd) and
// capped. A redirect to another origin carries no body, no Cookie or
// Authorization header of the request and no header marked
// same_origin_only; https never follows to http.
//
// One request at a time per agent (calls are serialized); idle connections
// are kept for reuse until the agent goes.
class Agent {
 public:
  explicit Agent(AgentSettings settings);
  Agent(Agent&&) noexcept;
  Agent& operator=(Agent&&) noexcept;
  ~Agent();

  Result send(const Request& request);
  // The value of every cookie in the agent's own store, for masking them in
  // what is shown of an answer.
  std::vector<std::string> cookie_values();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrix::http
