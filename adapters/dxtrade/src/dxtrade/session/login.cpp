/*
 * Logs a session in with two requests that share one cookie jar: a GET of the landing page gives
 * cookies and the csrf token, then a POST sends the credentials to the login endpoint and its JSON
 * answer is checked. log_in returns the token for later requests. A failure stops the sequence at
 * that step, and its text passes through a mask that holds the exchange's secrets and, for the
 * login, the username and password.
 */
#include "dxtrade/session/login.h"

#include <fmt/format.h>

#include "dxtrade/session/csrf_token.h"
#include "dxtrade/session/login_messages.h"
#include "dxtrade/session/request_headers.h"
#include "dxtrade/session/secret_mask.h"
#include "dxtrade/session/session_http.h"
#include "json/json_parse.h"

namespace quendrix::dxtrade {
namespace {

Result<std::string> fetch_csrf_token(http::Agent& agent, std::string_view base, CookieJar& jar) {
  const HeaderList headers = landing_page_headers();
  // The landing page comes first so the jar already holds its cookies when the login's Cookie
  // header is built.
  const http::Result page = send_request(agent, http::Method::Get, std::string(base), headers);
  if (!page)
    return std::unexpected(shown_http_error(page.error(), exchange_mask(headers, agent, page)));
  jar.store(page->set_cookies, page->final_url);
  auto text = page->text();
  if (!text) return std::unexpected(CoreError::io(std::move(text.error())));
  // A page without the token still succeeds, with an empty token.
  return find_csrf_token(*text);
}

CoreError unreadable_login(std::string_view why, const SecretMask& mask) {
  return CoreError::io(fmt::format("Failed to read JSON: {}", mask.apply(why)));
}

Result<void> post_login(http::Agent& agent, std::string_view base, const Credentials& credentials,
                        CookieJar& jar) {
  const std::string url = fmt::format("{}/api/auth/login", base);
  const HeaderList headers = login_headers(base, jar.header_for(url));
  const http::Result answer = send_request(agent, http::Method::Post, url, headers,
                                           login_body(credentials.username, credentials.password));
  // Built before the answer is checked, so the failure path and each error after it mask the same
  // secrets.
  SecretMask mask = exchange_mask(headers, agent, answer);
  mask.add_credentials(credentials.username, credentials.password);
  if (!answer) return std::unexpected(shown_http_error(answer.error(), mask));
  jar.store(answer->set_cookies, answer->final_url);
  // Only a read that timed out keeps its own words.
  if (!answer->body && answer->body_timed_out)
    return std::unexpected(CoreError::io(answer->body.error()));
  // Other read failures and JSON errors go through unreadable_login, because their text may quote
  // the body.
  if (!answer->body) return std::unexpected(unreadable_login(answer->body.error(), mask));
  auto json = parse_json(*answer->body);
  if (!json) return std::unexpected(unreadable_login(json.error().text(), mask));
  auto checked = check_login_answer(*json);
  // A refusal shows the whole answer: never with the password in it.
  if (!checked) return std::unexpected(CoreError::login(mask.apply(checked.error().text())));
  return {};
}

}  // namespace

Result<std::string> log_in(http::Agent& agent, std::string_view base,
                           const Credentials& credentials, CookieJar& jar) {
  auto token = fetch_csrf_token(agent, base, jar);
  if (!token) return token;
  // Runs only after the token fetch succeeded, so the jar now holds the landing page's cookies.
  auto logged_in = post_login(agent, base, credentials, jar);
  // The error is moved across because the two Result types differ in their value type.
  if (!logged_in) return std::unexpected(std::move(logged_in.error()));
  return token;
}

}  // namespace quendrix::dxtrade
