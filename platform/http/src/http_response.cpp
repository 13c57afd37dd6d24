/*
 * Yields the body as UTF-8 with bad bytes replaced, or the body's error.
 */
#include "http/http_response.h"

#include "text/utf8.h"

namespace quendrix::http {

std::expected<std::string, std::string> Response::text() const {
  if (!body) return std::unexpected(body.error());
  return text::to_utf8_lossy(*body);
}

}  // namespace quendrix::http
