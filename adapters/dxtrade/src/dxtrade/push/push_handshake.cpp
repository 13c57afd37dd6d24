/*
 * Builds the push channel's WebSocket handshake from a base URL. push_url swaps the scheme and
 * appends the connector path and fixed query, and push_host picks out the host.
 * push_handshake_request then checks that the URL is visible ASCII, that a host exists, and that
 * each header value holds only bytes a header field may carry. It fails with a WebSocket error
 * otherwise.
 */
#include "dxtrade/push/push_handshake.h"

#include <algorithm>

#include <fmt/format.h>

namespace quendrix::dxtrade {
namespace {

constexpr std::string_view kPushQuery =
    "X-Atmosphere-tracking-id=0&X-Atmosphere-Framework=2.3.2-javascript"
    "&X-Atmosphere-Transport=websocket&X-Atmosphere-TrackMessageSize=true"
    "&Content-Type=text%2Fx-gwt-rpc%3B+charset%3DUTF-8&X-atmo-protocol=true"
    "&sessionState=dx-new&guest-mode=false";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Visible ASCII only: no blanks, controls or raw non-ASCII bytes in a URI.
bool is_uri_text(std::string_view url) {
  // Whether char is signed or not, bytes from 0x80 up fail one of the two bounds.
  return std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Field content: tab, visible characters and bytes from 0x80 up.
bool is_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

Result<ws::HandshakeRequest> build_error(std::string_view reason) {
  return std::unexpected(
      CoreError::websocket(fmt::format("Failed to build WS request: {}", reason)));
}

}  // namespace

std::string push_url(std::string_view base) {
  std::string url =
      replace_all(replace_all(std::string(base), "https://", "wss://"), "http://", "ws://");
  url += "/client/connector?";
  url += kPushQuery;
  return url;
}

std::string push_host(std::string_view base) {
  std::string_view rest = base;
  if (const auto scheme_end = base.find("://"); scheme_end != std::string_view::npos) {
    rest = base.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find("://"));
  }
  return std::string(rest.substr(0, rest.find('/')));
}

Result<ws::HandshakeRequest> push_handshake_request(std::string_view base,
                                                    std::string_view cookie_header) {
  ws::HandshakeRequest request{push_url(base), {}};
  const std::string host = push_host(base);
  if (!is_uri_text(request.url)) return build_error("invalid character in URI");
  if (host.empty()) return build_error("URI has no host");
  request.headers = {
      {"Host", host}, {"Cookie", std::string(cookie_header)}, {"Origin", std::string(base)}};
  for (const ws::Header& header : request.headers) {
    if (!is_header_value(header.value)) {
      return build_error(fmt::format("invalid {} header value", header.name));
    }
  }
  return request;
}

}  // namespace quendrix::dxtrade
