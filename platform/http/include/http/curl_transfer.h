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

// Keeps one libcurl handle, and with it idle connections, across hops.
class CurlTransfer {
 public:
  CurlTransfer();
  CurlTransfer(CurlTransfer&&) noexcept;
  CurlTransfer& operator=(CurlTransfer&&) noexcept;
  ~CurlTransfer();

  // An error is a displayable description of why no answer arrived.
  std::expected<HopAnswer, std::string> perform(const Hop& hop, const HopLimits& limits);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrix::http
