/*
 * Builds the ordered header lists that imitate the page's own requests. Every script request
 * (login, account switch, REST) is assembled the same way: the five headers of
 * script_request_start, then any token headers, then the three client hints, then Sec-Fetch-*,
 * Origin, Referer and Cookie from add_script_request_end. The landing page instead gets navigation
 * headers and no Origin, Referer or Cookie. A HeaderList goes out in list order, so a new header
 * has to be placed at its position in that sequence.
 */
#include "dxtrade/session/request_headers.h"

namespace quendrix::dxtrade {
namespace {

constexpr std::string_view kContentType = "application/json; charset=UTF-8";
constexpr std::string_view kAcceptPage =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
    "image/apng,*/*;q=0.8";
constexpr std::string_view kAcceptAny = "*/*";
constexpr std::string_view kAcceptLanguage = "en-US,en;q=0.9";
constexpr std::string_view kAcceptEncoding = "gzip, deflate, br, zstd";
constexpr std::string_view kRequestedWith = "XMLHttpRequest";
// Constant client-hint values, sent unchanged with every request, the landing page included.
constexpr std::string_view kSecChUa =
    R"("Not(A:Brand";v="99", "Google Chrome";v="133", "Chromium";v="133")";
constexpr std::string_view kSecChUaMobile = "?0";
constexpr std::string_view kSecChUaPlatform = R"("Linux")";

HeaderPair header(std::string_view name, std::string_view value) {
  return {std::string(name), std::string(value)};
}

// The three client-hint headers every request carries, in their order.
void add_client_hints(HeaderList& headers) {
  headers.push_back(header("Sec-CH-UA", kSecChUa));
  headers.push_back(header("Sec-CH-UA-Mobile", kSecChUaMobile));
  headers.push_back(header("Sec-CH-UA-Platform", kSecChUaPlatform));
}

// Content-Type, Accept, Accept-Language, Accept-Encoding, X-Requested-With:
// how every script request of the page starts.
HeaderList script_request_start() {
  return {header("Content-Type", kContentType), header("Accept", kAcceptAny),
          header("Accept-Language", kAcceptLanguage), header("Accept-Encoding", kAcceptEncoding),
          header("X-Requested-With", kRequestedWith)};
}

// Sec-Fetch-*, Origin, Referer and Cookie: how every script request ends.
void add_script_request_end(HeaderList& headers, std::string_view base, std::string_view cookie) {
  headers.push_back(header("Sec-Fetch-Dest", "empty"));
  headers.push_back(header("Sec-Fetch-Mode", "cors"));
  headers.push_back(header("Sec-Fetch-Site", "same-origin"));
  headers.push_back(header("Origin", base));
  // Referer is base with one '/' appended, which assumes base has no trailing '/': base "X" gives
  // Origin "X" and Referer "X/".
  headers.push_back({"Referer", std::string(base) + "/"});
  headers.push_back(header("Cookie", cookie));
}

}  // namespace

// A first navigation, as if typed into the address bar: Sec-Fetch-Site is none, and no cookie has
// been collected yet.
HeaderList landing_page_headers() {
  HeaderList headers = {header("Accept", kAcceptPage), header("Accept-Language", kAcceptLanguage),
                        header("Accept-Encoding", kAcceptEncoding)};
  add_client_hints(headers);
  headers.push_back(header("Sec-Fetch-Dest", "document"));
  headers.push_back(header("Sec-Fetch-Mode", "navigate"));
  headers.push_back(header("Sec-Fetch-Site", "none"));
  headers.push_back(header("Sec-Fetch-User", "?1"));
  headers.push_back(header("Upgrade-Insecure-Requests", "1"));
  return headers;
}

HeaderList login_headers(std::string_view base, std::string_view cookie) {
  HeaderList headers = script_request_start();
  add_client_hints(headers);
  add_script_request_end(headers, base, cookie);
  return headers;
}

// Identical to login_headers except that X-CSRF-Token is inserted right after X-Requested-With,
// before the client hints.
HeaderList account_switch_headers(std::string_view base, std::string_view csrf_token,
                                  std::string_view cookie) {
  HeaderList headers = script_request_start();
  headers.push_back(header("X-CSRF-Token", csrf_token));
  add_client_hints(headers);
  add_script_request_end(headers, base, cookie);
  return headers;
}

// The tracking id follows the token. to_http_headers flags both as secret, and that flag keeps
// them off a redirect to another origin.
HeaderList rest_headers(std::string_view base, std::string_view csrf_token,
                        std::string_view tracking_id, std::string_view cookie) {
  HeaderList headers = script_request_start();
  headers.push_back(header("X-CSRF-Token", csrf_token));
  headers.push_back(header("X-Atmosphere-tracking-id", tracking_id));
  add_client_hints(headers);
  add_script_request_end(headers, base, cookie);
  return headers;
}

}  // namespace quendrix::dxtrade
