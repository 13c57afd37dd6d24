/*
 * Sends requests through one libcurl transfer and one cookie store, following redirects until a
 * final answer. Agent::send locks the mutex, so calls on one agent run one at a time, and it turns
 * thrown exceptions into transport errors. Impl::send parses the address and loops over hops. Each
 * hop goes through perform, which adds the stored cookies for that hop's URL to the header lines
 * before the transfer runs. Each answer's Set-Cookie values are stored; a redirect status with a
 * Location goes to follow_redirect, a status of 400 or more becomes a StatusError, and anything
 * else becomes the Response.
 */
#include "http/http_agent.h"

#include <fmt/format.h>

#include <mutex>

#include "certs/root_certificates.h"
#include "http/cookie_store.h"
#include "http/curl_transfer.h"
#include "http/header_lines.h"
#include "http/redirect.h"

namespace quendrix::http {

struct Agent::Impl {
  explicit Impl(AgentSettings s) : settings(std::move(s)) {
    // An empty certificate string means the built-in roots.
    if (settings.root_certificates.empty())
      settings.root_certificates = certs::builtin_root_certificates();
    // The clock times cookie storage and lookup; the default keeps settings.clock() callable.
    if (!settings.clock) settings.clock = [] { return std::chrono::system_clock::now(); };
    limits.user_agent = settings.user_agent;
    limits.connect_timeout = settings.connect_timeout;
    limits.stall_timeout = settings.stall_timeout;
    limits.transfer_timeout = settings.transfer_timeout;
    limits.max_body_bytes = settings.max_body_bytes;
    limits.root_certificates = settings.root_certificates;
  }

  Result send(const Request& request);
  std::expected<HopAnswer, HopFailure> perform(const PendingRequest& pending, bool at_most_once);

  AgentSettings settings;
  HopLimits limits;
  std::mutex mutex;
  CurlTransfer transfer;
  CookieStore cookies;
};

std::expected<HopAnswer, HopFailure> Agent::Impl::perform(const PendingRequest& pending,
                                                          bool at_most_once) {
  // Read anew for every hop, so a cookie set by the previous redirect answer goes out on the next.
  const std::string store_cookie = cookies.header_for(pending.url, settings.clock());
  auto lines = header_lines(pending.headers, pending.method, pending.body, store_cookie);
  if (!lines) return std::unexpected(HopFailure{lines.error()});
  Hop hop;
  hop.method = pending.method;
  hop.url = pending.url.full;
  hop.header_lines = std::move(*lines);
  hop.body = pending.body;
  hop.at_most_once = at_most_once;
  return transfer.perform(hop, limits);
}

Result Agent::Impl::send(const Request& request) {
  auto url = parse_url(request.url);
  if (!url) return std::unexpected(TransportError{url.error()});
  url->full = request.url;  // the first hop goes to the address exactly as given
  PendingRequest pending{request.method, std::move(*url), request.headers, request.body};
  // redirects counts redirects already followed; with max_redirects of 5, six requests go out
  // before the sixth redirect answer is refused.
  for (int redirects = 0;; ++redirects) {
    auto answer = perform(pending, request.at_most_once);
    if (!answer)
      return std::unexpected(TransportError{answer.error().text, answer.error().request_sent});
    // Every answer's cookies are kept, redirects and errors included.
    for (const auto& value : answer->set_cookies)
      cookies.store(value, pending.url, settings.clock());

    const Header* location = nullptr;
    for (const auto& h : answer->headers) {
      // If several Location headers arrive, the last one wins.
      if (header_name_equals(h.name, "Location")) location = &h;
    }
    // A redirect status without Location is not followed and is judged by the status checks below.
    if (is_redirect_status(answer->status) && location != nullptr) {
      if (redirects == settings.max_redirects) {
        return std::unexpected(TransportError{
            fmt::format("too many redirects (more than {})", settings.max_redirects)});
      }
      auto next = follow_redirect(pending, answer->status, location->value);
      if (!next) return std::unexpected(TransportError{next.error()});
      pending = std::move(*next);
      continue;
    }
    if (answer->status >= 400) {
      StatusError error{answer->status, pending.url.full, std::nullopt,
                        std::move(answer->set_cookies)};
      // A body that failed to arrive, such as one over the size limit, leaves error.body empty.
      if (answer->body) error.body = std::move(*answer->body);
      return std::unexpected(std::move(error));
    }
    return Response{answer->status,
                    pending.url.full,
                    std::move(answer->headers),
                    std::move(answer->set_cookies),
                    std::move(answer->body),
                    answer->body_timed_out};
  }
}

Agent::Agent(AgentSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}
Agent::Agent(Agent&&) noexcept = default;
Agent& Agent::operator=(Agent&&) noexcept = default;
Agent::~Agent() = default;

Result Agent::send(const Request& request) {
  // A moved-from agent has no Impl.
  if (!impl_) return std::unexpected(TransportError{"the HTTP agent was moved away"});
  std::lock_guard lock(impl_->mutex);
  try {
    return impl_->send(request);
  } catch (const std::exception& e) {
    return std::unexpected(TransportError{std::string("HTTP request failed: ") + e.what()});
  }
}

std::vector<std::string> Agent::cookie_values() {
  if (!impl_) return {};
  std::lock_guard lock(impl_->mutex);
  return impl_->cookies.values();
}

}  // namespace quendrix::http
