/*
 * Builds the next request of a redirect chain. The Location value is resolved against the current
 * URL, and a step from https to http is refused. A 303, or a 301 or 302 after a POST, turns into a
 * GET with no body, while 307 and 308 keep the method and body. On a change of origin the body is
 * dropped, along with Cookie, Authorization and any header marked same_origin_only.
 */
#include "http/redirect.h"

namespace quendrix::http {
namespace {

bool origin_bound(const Header& header) {
  return header.same_origin_only || header_name_equals(header.name, "Cookie") ||
         header_name_equals(header.name, "Authorization");
}

}  // namespace

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::expected<PendingRequest, std::string> follow_redirect(const PendingRequest& current,
                                                           int status, std::string_view location) {
  auto target = resolve_url(current.url, location);
  if (!target) return std::unexpected("redirect to an unusable address: " + target.error());
  if (current.url.secure() && !target->secure()) {
    return std::unexpected("redirect from https to http refused: " + target->full);
  }
  PendingRequest next;
  next.url = std::move(*target);
  next.method = current.method;
  next.body = current.body;
  if (status == 303 || ((status == 301 || status == 302) && current.method == Method::Post)) {
    next.method = Method::Get;
    next.body.reset();
  }
  const bool same_origin = next.url.same_origin(current.url);
  if (!same_origin) next.body.reset();
  for (const auto& header : current.headers) {
    if (!same_origin && origin_bound(header)) continue;
    next.headers.push_back(header);
  }
  return next;
}

}  // namespace quendrix::http
