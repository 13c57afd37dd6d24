#pragma once

#include <optional>
#include <string>

#include "core_error.h"
#include "dxtrade/session/request_headers.h"
#include "dxtrade/session/secret_mask.h"
#include "http/http_agent.h"

namespace quendrix::dxtrade {

// Sends one request with the headers in their order. The CSRF token and the
// tracking id never follow a redirect to another origin.
http::Result send_request(http::Agent& agent, http::Method method, std::string url,
                          const HeaderList& headers, std::optional<std::string> body = {},
                          bool at_most_once = false);

// The error of a request sent at most once whose answer was lost after it
// went out: the platform may have carried it out, so the trader is told
// where to look before sending it again. `what` is "order", "cancel" or
// "close"; `table` the table that shows its outcome.
CoreError lost_answer_error(std::string_view what, std::string_view table);

// Every secret of the session as a text about one exchange is made: the
// request's CSRF token and cookies, the answer's own cookies and every
// cookie in the agent's store (set by REST answers, redirects and errors).
SecretMask exchange_mask(const HeaderList& headers, http::Agent& agent, const http::Result& answer);

// The Http error of a failed request, its body masked and cut short.
CoreError shown_http_error(const http::HttpError& error, const SecretMask& mask);

// A success's body as text (an Io error when it cannot be read), or the
// failure's shown Http error.
Result<std::string> answer_text(const http::Result& result, const SecretMask& mask);

// The Set-Cookie values of a success or a status answer; none otherwise.
const std::vector<std::string>& answer_set_cookies(const http::Result& result);

}  // namespace quendrix::dxtrade
