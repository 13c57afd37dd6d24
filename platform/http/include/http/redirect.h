#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_request.h"
#include "http/url.h"

namespace quendrix::http {

// A request on its way through redirects.
struct PendingRequest {
  Method method = Method::Get;
  Url url;
  Headers headers;
  std::optional<std::string> body;
};

bool is_redirect_status(int status);

// The request that follows a redirect answer, the way browsers follow them:
// 301/302 turn a POST into a GET and 303 anything into a GET (dropping the
// body); 307/308 keep both. To another origin no body goes along, nor the
// Cookie and Authorization headers or those marked same_origin_only; https
// never leads to http. Errors are displayable texts.
std::expected<PendingRequest, std::string> follow_redirect(const PendingRequest& current,
                                                           int status, std::string_view location);

}  // namespace quendrix::http
