#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/http_header.h"

namespace quendrix::http {

enum class Method { Get, Post, Put, Delete };

std::string_view method_name(Method method);

struct Request {
  Method method = Method::Get;
  // Absolute http:// or https:// address.
  std::string url;
  // Sent in exactly this order, empty values included, after Host and
  // User-Agent. A value holding CR, LF or NUL fails the request unsent.
  Headers headers;
  // POST and PUT always carry a Content-Length (0 without a body), as a
  // browser does; GET and DELETE only when they have a body.
  std::optional<std::string> body;
  // For what must reach the peer at most once (an order, a cancel): when the
  // answer is lost the request is never sent again, not even by libcurl on a
  // fresh connection after a reused one died.
  bool at_most_once = false;
};

}  // namespace quendrix::http
