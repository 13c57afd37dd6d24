#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fake_dxtrade/recorded_request.h"

namespace quendrix::testing {

// What a route answers. Content-Length is added unless the body is cut.
struct FakeResponse {
  int status = 200;
  // In this order; Set-Cookie may repeat. Give Content-Encoding together
  // with an already encoded body.
  std::vector<WireHeader> headers;
  std::string body;
  // Waited before anything of the answer is written.
  std::chrono::milliseconds delay{0};
  // The connection is dropped, after the delay, before any byte of the
  // answer: the request was taken but its answer lost.
  bool drop_unanswered = false;
  // Announces the whole body but writes only this many bytes of it, then
  // drops the connection.
  std::optional<std::size_t> cut_body_after;
  // After writing (with cut_body_after: that part of the body), keeps the
  // connection open and silent until the platform stops: an answer that
  // never finishes.
  bool hold_open = false;
  // Announced as Content-Length instead of the body's true size: a length
  // that lies one way or the other.
  std::optional<std::size_t> announced_length;
  // Sent chunked, the body as one chunk after another without end, until
  // the client goes away.
  bool endless_chunks = false;
  // The whole answer written one byte at a time, this long between bytes.
  std::chrono::milliseconds byte_pause{0};

  static FakeResponse text(int status, std::string body);
  static FakeResponse json(int status, std::string body);
  static FakeResponse redirect(int status, std::string location);
  FakeResponse& with_header(std::string name, std::string value);
  FakeResponse& with_cookie(std::string set_cookie_value);
};

}  // namespace quendrix::testing
