// An answer's header lines, as libcurl hands them over ('\n' between lines),
// through the header reader, then its Set-Cookie values into the HTTP agent's
// cookie store and a Cookie header out for each address of a small table, now
// and later. The first byte picks where the answer came from, the second how
// far the clock moves. A Cookie header must always be sendable, read back as
// the pairs it was made of, and stay within the store's bounds.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/answer_headers.h"
#include "http/cookie_store.h"
#include "http/header_lines.h"
#include "http/url.h"

namespace {

using namespace quendrix::http;

const std::vector<Url>& addresses() {
  static const std::vector<Url> urls = [] {
    std::vector<Url> out;
    for (const char* text :
         {"http://example.com/app/login", "https://www.example.com/",
          "http://sub.example.com/app/x", "https://example.com/api/orders",
          "http://127.0.0.1:8080/api/x", "https://[::1]:9443/a/b/c", "http://localhost/"}) {
      out.push_back(parse_url(text).value());
    }
    return out;
  }();
  return urls;
}

void check_cookie_header(const std::string& header) {
  if (header.size() > CookieStore::kMaxCookies * (CookieStore::kMaxCookieBytes + 1)) std::abort();
  if (!header_lines({}, Method::Get, std::nullopt, header)) std::abort();
  // Each pair reads back with its name: no name or value holds ';' or
  // starts with '='.
  std::string_view rest = header;
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find(';'));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) std::abort();
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto& urls = addresses();
  const Url& origin = urls[data[0] % urls.size()];
  const auto later = std::chrono::seconds(std::int64_t{data[1]} * data[1] * data[1]);
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  AnswerHeaders answer;
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t end = std::min(input.find('\n', pos), input.size() - 1);
    answer.read_line(input.substr(pos, end + 1 - pos));
    pos = end + 1;
  }

  const CookieStore::Clock::time_point now =
      std::chrono::sys_days(std::chrono::year(2026) / 12 / 15);
  CookieStore store;
  for (const std::string& value : set_cookie_values(answer.headers))
    store.store(value, origin, now);
  for (const Url& target : urls) {
    check_cookie_header(store.header_for(target, now));
    check_cookie_header(store.header_for(target, now + later));
  }
  return 0;
}
