/*
 * Tests how the push channel's WebSocket handshake is built from the platform base URL and the
 * session cookie. It covers the URL, the Host value, the order of the headers, and which inputs
 * make the request fail to build as a WebSocket error.
 */
#include "dxtrade/push/push_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::dxtrade {
namespace {

// Every push URL ends with this same query, whatever the base.
constexpr std::string_view kQuery =
    "?X-Atmosphere-tracking-id=0&X-Atmosphere-Framework=2.3.2-javascript"
    "&X-Atmosphere-Transport=websocket&X-Atmosphere-TrackMessageSize=true"
    "&Content-Type=text%2Fx-gwt-rpc%3B+charset%3DUTF-8&X-atmo-protocol=true"
    "&sessionState=dx-new&guest-mode=false";

// The http of the scheme becomes ws, so https gives wss, and the http inside the base's own query
// is rewritten too. A base with no scheme is left as it is. The host is the part after the scheme
// up to the first slash, port included.
TEST(PushHandshake, UrlAndHostFromTheBase) {
  const struct {
    std::string base;
    std::string url_start;
    std::string host;
  } cases[] = {
      {"https://trade.example.com", "wss://trade.example.com/client/connector",
       "trade.example.com"},
      {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/client/connector", "127.0.0.1:8080"},
      {"https://h:9443/dx/web", "wss://h:9443/dx/web/client/connector", "h:9443"},
      {"https://a/x?r=http://b", "wss://a/x?r=ws://b/client/connector", "a"},
      {"host:81/p", "host:81/p/client/connector", "host:81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(push_url(c.base), c.url_start + std::string(kQuery)) << c.base;
    EXPECT_EQ(push_host(c.base), c.host) << c.base;
  }
}

// Origin is the base unchanged, while Host is cut from it.
TEST(PushHandshake, HeadersInOrder) {
  const auto request = push_handshake_request("https://h:9443/dx", "JSESSIONID=abc; dxtfid=1");
  ASSERT_TRUE(request) << request.error().display();
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& header : request->headers) headers.emplace_back(header.name, header.value);
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                         {"Host", "h:9443"},
                         {"Cookie", "JSESSIONID=abc; dxtfid=1"},
                         {"Origin", "https://h:9443/dx"}}));
  EXPECT_EQ(request->url, "wss://h:9443/dx/client/connector" + std::string(kQuery));
}

// Control characters in the cookie (CR LF, NUL, DEL), a space in the host and an empty host all
// fail.
TEST(PushHandshake, RequestsThatCannotBeBuilt) {
  const struct {
    std::string base;
    std::string cookie;
  } cases[] = {
      {"https://h", "a=1\r\nX-Injected: 1"},
      {"https://h", std::string("a=\0", 3)},
      {"https://h", "a=\x7F"},
      {"https://h h", "a=1"},
      {"https://", "a=1"},
  };
  for (const auto& c : cases) {
    const auto request = push_handshake_request(c.base, c.cookie);
    ASSERT_FALSE(request) << c.base << " " << c.cookie;
    EXPECT_EQ(request.error().kind(), CoreErrorKind::WebSocket);
    EXPECT_TRUE(
        request.error().display().starts_with("WebSocket error: Failed to build WS request: "))
        << request.error().display();
  }
  // A tab and non-ASCII UTF-8 bytes in the cookie are accepted.
  EXPECT_TRUE(push_handshake_request("https://h", "a=\t\xC3\xA9"));
}

}  // namespace
}  // namespace quendrix::dxtrade
