#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quendrix::http {

// The parts of an absolute http(s) address that cookies and redirects need.
struct Url {
  std::string full;
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 without brackets
  std::uint16_t port = 0;
  std::string path;  // "/" at least
  bool host_is_ip = false;

  bool secure() const { return scheme == "https"; }
  bool same_origin(const Url& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

// Errors are displayable texts.
std::expected<Url, std::string> parse_url(std::string_view text);
// `reference` (a Location value) resolved against `base`.
std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference);

}  // namespace quendrix::http
