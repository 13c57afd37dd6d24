/*
 * Parses addresses with libcurl's URL API into a Url holding the whole text, the lower-cased
 * scheme and host, the port and the path. Only http and https pass. resolve_url loads the base
 * into the handle and then sets the reference on the same handle, so libcurl resolves a relative
 * reference against the base; an absolute one replaces it.
 */
#include "http/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "text/ascii.h"

namespace quendrix::http {
namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

// Copies the libcurl-allocated string and frees it, so callers get an owned std::string.
std::expected<std::string, std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  const CURLUcode rc = curl_url_get(handle, which, &value, flags);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));
  std::string out(value);
  curl_free(value);
  return out;
}

std::expected<Url, std::string> read_parts(CURLU* handle) {
  Url url;
  auto full = part(handle, CURLUPART_URL);
  auto scheme = part(handle, CURLUPART_SCHEME);
  auto host = part(handle, CURLUPART_HOST);
  // CURLU_DEFAULT_PORT yields the scheme's default, 80 or 443, when the address names no port.
  auto port = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = part(handle, CURLUPART_PATH);
  if (!full || !scheme || !host || !port || !path) return std::unexpected("URL without host");
  url.full = *full;
  url.scheme = text::ascii_lower(*scheme);
  if (url.scheme != "http" && url.scheme != "https") {
    return std::unexpected("unsupported scheme in " + url.full);
  }
  url.host = text::ascii_lower(*host);
  // An IPv6 literal arrives bracketed; "[::1]" becomes "::1" so inet_pton can read it.
  if (url.host.size() > 2 && url.host.front() == '[' && url.host.back() == ']') {
    url.host = url.host.substr(1, url.host.size() - 2);
  }
  unsigned char ip[16];
  url.host_is_ip = inet_pton(AF_INET, url.host.c_str(), ip) == 1 ||
                   inet_pton(AF_INET6, url.host.c_str(), ip) == 1;
  unsigned port_number = 0;
  // A port that does not parse leaves port_number at 0.
  std::from_chars(port->data(), port->data() + port->size(), port_number);
  url.port = static_cast<std::uint16_t>(port_number);
  url.path = path->empty() ? "/" : *path;
  return url;
}

std::expected<Url, std::string> set_and_read(CURLU* handle, std::string_view text) {
  const std::string copy(text);
  // Unknown schemes are let through here so read_parts can refuse them with the address in the
  // message.
  const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::unexpected("bad URL: " + std::string(curl_url_strerror(rc)));
  return read_parts(handle);
}

}  // namespace

std::expected<Url, std::string> parse_url(std::string_view text) {
  UrlHandle handle(curl_url());
  if (!handle) return std::unexpected("out of memory");
  return set_and_read(handle.get(), text);
}

std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference) {
  UrlHandle handle(curl_url());
  if (!handle) return std::unexpected("out of memory");
  if (auto parsed = set_and_read(handle.get(), base.full); !parsed) return parsed;
  return set_and_read(handle.get(), reference);
}

}  // namespace quendrix::http
