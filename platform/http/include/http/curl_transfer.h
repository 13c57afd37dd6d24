#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_header.h"
#include "http/http_request.h"

namespace quendrix::http {

// One request and its answer over libcurl, no redirect followed.
struct Hop {
  Method method = Method::Get;
  std::string url;
  // Complete header lines for libcurl ("Name: value", "Name;" for an empty
  // value, "Name:" to leave out one of libcurl's own).
  std::vector<std::string> header_lines;
  std::optional<std::string> body;
  bool at_most_once = false;
};

struct HopLimits {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{};
  std::chrono::milliseconds stall_timeout{};
  std::chrono::milliseconds transfer_timeout{};
  std::size_t max_body_bytes = 0;
  std::string_view root_certificates;  // PEM
};

struct HopAnswer {
  int status = 0;
  Headers headers;
  std::vector<std::string> set_cookies;
  // The decoded body, or why it could not be read.
  std::expected<std::string, std::string> body;
  // The body's error is a read that timed out.
  bool body_timed_out = false;
};

// Why no answer arrived, as a displayable text, and whether the request had
// gone out by then.
struct HopFailure {
  std::string text;
  bool request_sent = false;
};

// Keeps one libcurl handle, and with it idle connections, across hops.
class CurlTransfer {
 public:
  CurlTransfer();
  CurlTransfer(CurlTransfer&&) noexcept;
  CurlTransfer& operator=(CurlTransfer&&) noexcept;
  ~CurlTransfer();

  std::expected<HopAnswer, HopFailure> perform(const Hop& hop, const HopLimits& limits);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrix::http
