/*
 * Parses a ws, wss, http or https address into a WsUrl holding the security flag, lowercased host,
 * port, authority as written and request target. It also resolves a redirect Location against an
 * earlier WsUrl. Both functions return an error text instead of a WsUrl when the input cannot be
 * used, and resolve_ws_location hands absolute and scheme-relative locations back to parse_ws_url.
 */
#include "ws/ws_url.h"

#include <charconv>

#include "text/ascii.h"

namespace quendrix::ws {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::expected<WsUrl, std::string> parse_ws_url(std::string_view text) {
  WsUrl url;
  std::string_view rest;
  // Schemes are tried in order and case is ignored. http and https map to the plain and secure
  // forms, and any other scheme fails once the last entry has not matched.
  for (auto [prefix, secure] : {std::pair{"wss://", true}, std::pair{"ws://", false},
                                std::pair{"https://", true}, std::pair{"http://", false}}) {
    if (starts_with_nocase(text, prefix)) {
      url.secure = secure;
      rest = text.substr(std::string_view(prefix).size());
      break;
    }
    if (std::string_view(prefix) == "http://")
      return std::unexpected("not a ws:// or wss:// address: " + std::string(text));
  }
  const std::size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  target = target.substr(0, target.find('#'));
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      authority.find_first_of(" \t\r\n") != std::string_view::npos) {
    return std::unexpected("no usable host in " + std::string(text));
  }
  std::string_view host = authority;
  std::string_view port;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos)
      return std::unexpected("bad IPv6 address in " + std::string(text));
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return std::unexpected("bad port in " + std::string(text));
      port = host.substr(close + 2);
    }
    host = host.substr(1, close - 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  unsigned number = url.secure ? 443 : 80;
  if (!port.empty()) {
    const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc{} || p != port.data() + port.size() || number == 0 || number > 65535) {
      return std::unexpected("bad port in " + std::string(text));
    }
  }
  if (host.empty()) return std::unexpected("no usable host in " + std::string(text));
  url.host = text::ascii_lower(host);
  url.port = static_cast<std::uint16_t>(number);
  url.authority = std::string(authority);
  url.target = target.empty() ? "/" : std::string(target);
  if (url.target.front() == '?') url.target.insert(0, "/");
  return url;
}

std::expected<WsUrl, std::string> resolve_ws_location(const WsUrl& base,
                                                      std::string_view location) {
  if (location.find("://") != std::string_view::npos) return parse_ws_url(location);
  if (location.starts_with("//"))
    return parse_ws_url((base.secure ? "wss:" : "ws:") + std::string(location));
  // A path-relative location is refused. One starting with a single slash keeps the base's host,
  // port, authority and security, and replaces only the target, without its fragment.
  if (!location.starts_with('/'))
    return std::unexpected("unusable redirect address: " + std::string(location));
  WsUrl next = base;
  next.target = std::string(location.substr(0, location.find('#')));
  return next;
}

}  // namespace quendrix::ws
