// Location values ('\n' between them) followed one after another from an
// address of a small table, the way the HTTP agent follows redirects. The
// first byte picks the status of the first answer (the next ones take the
// statuses that follow in the table), the second the method, the third the
// first address. Each hop must keep to the rules: https never leads to http,
// no body and no origin-bound header reaches another origin, other headers
// stay in order, the method changes only as browsers change it, and the
// address the next request goes to reads back as the one the decision was
// made on.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "http/redirect.h"

namespace {

using namespace quendrix::http;

constexpr std::array kStatuses = {301, 302, 303, 307, 308};
constexpr std::array kMethods = {Method::Get, Method::Post, Method::Put, Method::Delete};
constexpr std::array kStarts = {"https://example.com/login", "http://127.0.0.1:8080/api/x?a=1",
                                "https://[::1]:9443/a/b/c", "http://localhost/"};

bool origin_bound(const Header& h) {
  return h.same_origin_only || header_name_equals(h.name, "Cookie") ||
         header_name_equals(h.name, "Authorization");
}

Headers kept_headers(const Headers& headers, bool same_origin) {
  Headers kept;
  for (const auto& h : headers) {
    if (same_origin || !origin_bound(h)) kept.push_back(h);
  }
  return kept;
}

Method expected_method(Method from, int status) {
  if (status == 303 || ((status == 301 || status == 302) && from == Method::Post))
    return Method::Get;
  return from;
}

void check_hop(const PendingRequest& current, int status, const PendingRequest& next) {
  const Url& to = next.url;
  if (to.scheme != "http" && to.scheme != "https") std::abort();
  if (current.url.secure() && !to.secure()) std::abort();
  const bool same_origin = to.same_origin(current.url);
  if (next.headers != kept_headers(current.headers, same_origin)) std::abort();
  if (next.method != expected_method(current.method, status)) std::abort();
  const bool body_kept = same_origin && next.method == current.method;
  if (next.body != (body_kept ? current.body : std::nullopt)) std::abort();
  // The next request goes to to.full: it must name the same origin and path.
  auto again = parse_url(to.full);
  if (!again || again->scheme != to.scheme || again->host != to.host || again->port != to.port ||
      again->path != to.path || again->host_is_ip != to.host_is_ip) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  PendingRequest current;
  current.method = kMethods[data[1] % kMethods.size()];
  current.url = parse_url(kStarts[data[2] % kStarts.size()]).value();
  current.headers = {{"Accept", "application/json"},
                     {"Cookie", "SESSION=secret"},
                     {"X-CSRF-Token", "token", true},
                     {"authorization", "Bearer secret"},
                     {"X-Requested-With", "XMLHttpRequest"}};
  if (current.method == Method::Post || current.method == Method::Put)
    current.body = "password=secret";

  const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::size_t pos = 0;
  for (std::size_t hop = 0; pos <= input.size(); ++hop) {
    const std::size_t end = std::min(input.find('\n', pos), input.size());
    const std::string_view location = input.substr(pos, end - pos);
    pos = end + 1;
    const int status = kStatuses[(data[0] + hop) % kStatuses.size()];
    auto next = follow_redirect(current, status, location);
    if (!next) continue;
    check_hop(current, status, *next);
    current = std::move(*next);
  }
  return 0;
}
