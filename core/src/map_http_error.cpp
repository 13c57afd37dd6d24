#include "map_http_error.h"

#include "text/utf8.h"

namespace quendrix {
namespace {

std::string body_slot(const std::optional<std::string>& body) {
  if (!body || body->size() > kMaxErrorBodyBytes) return {};
  return text::to_utf8_lossy(*body);
}

}  // namespace

CoreError map_http_error(const http::HttpError& error) {
  if (const auto* status = std::get_if<http::StatusError>(&error)) {
    return CoreError::http(fmt::format("HTTP {} from {}: {}", status->status, status->final_url,
                                       body_slot(status->body)));
  }
  return CoreError::http(std::get<http::TransportError>(error).text);
}

}  // namespace quendrix
