/*
 * Sits between the session's header lists and the HTTP agent. send_request converts the headers
 * and turns any thrown exception into a TransportError. exchange_mask, shown_http_error and
 * answer_text make sure every failure text leaving here is masked. A caller sends the request,
 * builds the mask from the same headers and the answer, then reads the answer through answer_text.
 */
#include "dxtrade/session/session_http.h"

#include <fmt/format.h>

#include <exception>

#include "map_http_error.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

http::Headers to_http_headers(const HeaderList& headers) {
  http::Headers converted;
  converted.reserve(headers.size());
  for (const auto& [name, value] : headers) {
    // Only these two names are flagged; all other headers, Cookie included, go out unflagged.
    const bool secret = name == "X-CSRF-Token" || name == "X-Atmosphere-tracking-id";
    converted.push_back(http::Header{name, value, secret});
  }
  return converted;
}

}  // namespace

http::Result send_request(http::Agent& agent, http::Method method, std::string url,
                          const HeaderList& headers, std::optional<std::string> body,
                          bool at_most_once) {
  try {
    http::Request request{method, std::move(url), to_http_headers(headers), std::move(body),
                          at_most_once};
    return agent.send(request);
  } catch (const std::exception& error) {
    return std::unexpected(http::TransportError{error.what()});
  }
}

CoreError lost_answer_error(std::string_view what, std::string_view table) {
  return CoreError::http(fmt::format(
      "No answer to the {} \u2014 check the {} table before sending it again", what, table));
}

SecretMask exchange_mask(const HeaderList& headers, http::Agent& agent,
                         const http::Result& answer) {
  SecretMask mask(headers);
  mask.add_set_cookies(answer_set_cookies(answer));
  // Every cookie in the agent's store is added, including ones set by earlier answers that an
  // error text might echo.
  for (const std::string& value : agent.cookie_values()) mask.add_cookie_value(value);
  return mask;
}

CoreError shown_http_error(const http::HttpError& error, const SecretMask& mask) {
  // Addresses carry secrets too: a session id in the path, a token or the
  // password in the query of a redirect.
  if (const auto* status = std::get_if<http::StatusError>(&error)) {
    std::optional<std::string> body = status->body;
    // The body is masked in full and then cut short; the final URL is masked but kept whole.
    if (body) body = mask.shown(text::to_utf8_lossy(*body));
    return map_http_status(status->status, mask.apply(text::to_utf8_lossy(status->final_url)),
                           body);
  }
  return CoreError::http(mask.apply(std::get<http::TransportError>(error).text));
}

Result<std::string> answer_text(const http::Result& result, const SecretMask& mask) {
  if (!result) return std::unexpected(shown_http_error(result.error(), mask));
  auto text = result->text();
  if (!text) return std::unexpected(CoreError::io(std::move(text.error())));
  return std::move(*text);
}

const std::vector<std::string>& answer_set_cookies(const http::Result& result) {
  // A static empty vector lets every path return a reference; a TransportError has no answer and
  // thus no Set-Cookie values.
  static const std::vector<std::string> kNone;
  if (result) return result->set_cookies;
  if (const auto* status = std::get_if<http::StatusError>(&result.error()))
    return status->set_cookies;
  return kNone;
}

}  // namespace quendrix::dxtrade
