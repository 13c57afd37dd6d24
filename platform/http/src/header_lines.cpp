/*
 * Builds the header strings handed to libcurl for one request, refusing any name outside the HTTP
 * token characters and any value with CR, LF or NUL. The caller's headers go first, in their own
 * order. After them come, as needed, Content-Length, a Cookie line from the stored cookies, and
 * bare "Name:" entries, which in libcurl's header list stop it from adding that header itself.
 * Names are matched without regard to case.
 */
#include "http/header_lines.h"

#include <algorithm>
#include <array>

namespace quendrix::http {
namespace {

bool is_token_char(unsigned char c) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

bool valid_value(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; the literal alone would end at it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool has_header(const Headers& headers, std::string_view name) {
  return std::ranges::any_of(headers,
                             [&](const Header& h) { return header_name_equals(h.name, name); });
}

}  // namespace

std::expected<std::vector<std::string>, std::string> header_lines(
    const Headers& headers, Method method, const std::optional<std::string>& body,
    std::string_view store_cookie) {
  std::vector<std::string> lines;
  // Six is the most that can follow: Content-Length, Cookie, three defaults and Content-Type.
  lines.reserve(headers.size() + 6);
  for (const auto& h : headers) {
    if (!valid_name(h.name)) return std::unexpected("a header name that may not be sent");
    if (!valid_value(h.value))
      return std::unexpected("the " + h.name + " header holds CR, LF or NUL");
    // "Name;" is libcurl's way to send a header with an empty value.
    lines.push_back(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // POST and PUT count as sending even with no body, so they get "Content-Length: 0".
  const bool sends_body = body.has_value() || method == Method::Post || method == Method::Put;
  if (sends_body && !has_header(headers, "Content-Length")) {
    lines.push_back("Content-Length: " + std::to_string(body ? body->size() : 0));
  }
  if (!store_cookie.empty()) {
    if (!valid_value(store_cookie)) return std::unexpected("a stored cookie holds CR, LF or NUL");
    lines.push_back("Cookie: " + std::string(store_cookie));
  }
  static constexpr std::array<std::string_view, 3> defaults = {"Accept", "Accept-Encoding",
                                                               "Expect"};
  for (std::string_view name : defaults) {
    if (!has_header(headers, name)) lines.push_back(std::string(name) + ":");
  }
  if (sends_body && !has_header(headers, "Content-Type")) lines.push_back("Content-Type:");
  return lines;
}

}  // namespace quendrix::http
