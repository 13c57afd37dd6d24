#include "map_http_error.h"

#include "text/utf8.h"

namespace quendrix {
namespace {

std::string body_slot(const std::optional<std::string>& body) {
  if (!body || body->size() > kMaxErrorBodyBytes) return {};
  return text::to_utf8_lossy(*body);
}

}  // namespace

CoreError map_http_status(int status, std::string_view final_url,
                          const std::optional<std::string>& body) {
  // What the platform said comes first: a status line cut at the screen's
  // edge keeps the reason rather than the address.
  const std::string said = body_slot(body);
  if (said.empty()) return CoreError::http(fmt::format("HTTP {} from {}", status, final_url));
  return CoreError::http(fmt::format("HTTP {}: {} (from {})", status, said, final_url));
}

}  // namespace quendrix
