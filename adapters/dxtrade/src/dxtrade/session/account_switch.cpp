/*
 * Switches the session's platform account with one POST that carries the csrf token and the jar's
 * cookies, then keeps the cookies of the answer. A refusing status still counts as an answer: its
 * cookies are stored, its masked body is logged, and the error comes back inside SwitchAnswer.
 * Only a failure with no status returns as an error.
 */
#include "dxtrade/session/account_switch.h"

#include <fmt/format.h>

#include "diagnostics.h"
#include "dxtrade/session/query_encoding.h"
#include "dxtrade/session/request_headers.h"
#include "dxtrade/session/secret_mask.h"
#include "dxtrade/session/session_http.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {

Result<SwitchAnswer> switch_account(http::Agent& agent, std::string_view base,
                                    std::string_view csrf_token, std::string_view account_id,
                                    CookieJar& jar) {
  const std::string url =
      fmt::format("{}/api/accounts/switch?accountId={}", base, percent_encode(account_id));
  const HeaderList headers = account_switch_headers(base, csrf_token, jar.header_for(url));
  const http::Result answer = send_request(agent, http::Method::Post, url, headers);
  if (!answer) {
    // The mask is built from the sent headers and the exchange, so the token and cookies stay out
    // of both the shown error and the logged body.
    const SecretMask mask = exchange_mask(headers, agent, answer);
    const auto* status = std::get_if<http::StatusError>(&answer.error());
    if (!status) return std::unexpected(shown_http_error(answer.error(), mask));
    jar.store(status->set_cookies, status->final_url);
    // A missing body logs as empty text; invalid bytes are replaced rather than failing.
    const std::string body = text::to_utf8_lossy(status->body.value_or(""));
    diagnostic("[auth] switch_account got {} for account {}: {}", status->status, account_id,
               mask.shown(body));
    return SwitchAnswer{shown_http_error(*status, mask)};
  }
  jar.store(answer->set_cookies, answer->final_url);
  return SwitchAnswer{};
}

}  // namespace quendrix::dxtrade
