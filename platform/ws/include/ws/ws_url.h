#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quendrix::ws {

struct WsUrl {
  bool secure = false;  // wss
  std::string host;     // as written, IPv6 without brackets
  std::uint16_t port = 0;
  std::string authority;  // host[:port] as written, for the Host header
  std::string target;     // path and query, "/" at least

  std::string text() const { return (secure ? "wss://" : "ws://") + authority + target; }
  bool same_origin(const WsUrl& other) const {
    return secure == other.secure && host == other.host && port == other.port;
  }
};

// ws:// and wss:// addresses (http:// and https:// are taken as their
// WebSocket twins, as redirects may name them). Errors are displayable.
std::expected<WsUrl, std::string> parse_ws_url(std::string_view text);
// A Location value: absolute, or a path on the same origin.
std::expected<WsUrl, std::string> resolve_ws_location(const WsUrl& base, std::string_view location);

}  // namespace quendrix::ws
