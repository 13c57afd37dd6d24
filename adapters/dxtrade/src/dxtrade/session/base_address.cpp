/*
 * Refuses a base address that would carry the login in the clear off this machine. The address is
 * parsed with the http url module, and the loopback test covers host names and both IP families.
 */
#include "dxtrade/session/base_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <fmt/format.h>

#include "http/url.h"

namespace quendrix::dxtrade {
namespace {

bool is_loopback(const http::Url& url) {
  // A host name passes only when it is exactly "localhost"; any other name is treated as remote.
  if (!url.host_is_ip) return url.host == "localhost";
  in_addr v4{};
  // For IPv4, any address whose first octet is 127 counts as loopback, after conversion from
  // network byte order.
  if (inet_pton(AF_INET, url.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, url.host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

Result<void> check_base_address(std::string_view base) {
  const auto url = http::parse_url(base);
  // An address that does not read fails at the first request, as before.
  if (!url || url->scheme != "http" || is_loopback(*url)) return {};
  return std::unexpected(CoreError::config(fmt::format(
      "base_url is plain http to {}, which is not this machine: the password and the session "
      "would cross the network unencrypted. Use https (plain http is only for 127.0.0.1, ::1 "
      "and localhost)",
      url->host)));
}

}  // namespace quendrix::dxtrade
