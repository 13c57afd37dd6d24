/*
 * Pins the header lists the session sends for the landing page, login, account switch and REST
 * calls. Each HeaderList is read as ordered name and value pairs. The tests fix both the order of
 * names for each kind and the values that set a page load apart from a script request, down to
 * empty tokens and cookies.
 */
#include "dxtrade/session/request_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::dxtrade {
namespace {

// Names in list order with duplicates kept, so a header sent twice or out of place fails the
// comparison.
std::vector<std::string> names_of(const HeaderList& headers) {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  return names;
}

// First value under exactly that name, compared case-sensitively. A missing header reads as
// "<absent>", which no expected value equals, so absence fails instead of passing for an empty
// value.
std::string value_of(const HeaderList& headers, const std::string& name) {
  for (const auto& [n, value] : headers)
    if (n == name) return value;
  return "<absent>";
}

// The four lists are built first because Case holds references to them, so the table must not
// outlive them.
TEST(RequestHeaders, EachKindSendsItsHeadersInItsOrder) {
  const HeaderList landing = landing_page_headers();
  const HeaderList login = login_headers("https://p.test", "c=1");
  const HeaderList sw = account_switch_headers("https://p.test", "tok", "c=1");
  const HeaderList rest = rest_headers("https://p.test", "tok", "trk", "c=1");
  struct Case {
    const char* kind;
    const HeaderList& headers;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"landing page",
       landing,
       {"Accept", "Accept-Language", "Accept-Encoding", "Sec-CH-UA", "Sec-CH-UA-Mobile",
        "Sec-CH-UA-Platform", "Sec-Fetch-Dest", "Sec-Fetch-Mode", "Sec-Fetch-Site",
        "Sec-Fetch-User", "Upgrade-Insecure-Requests"}},
      {"login",
       login,
       {"Content-Type", "Accept", "Accept-Language", "Accept-Encoding", "X-Requested-With",
        "Sec-CH-UA", "Sec-CH-UA-Mobile", "Sec-CH-UA-Platform", "Sec-Fetch-Dest", "Sec-Fetch-Mode",
        "Sec-Fetch-Site", "Origin", "Referer", "Cookie"}},
      {"account switch",
       sw,
       {"Content-Type", "Accept", "Accept-Language", "Accept-Encoding", "X-Requested-With",
        "X-CSRF-Token", "Sec-CH-UA", "Sec-CH-UA-Mobile", "Sec-CH-UA-Platform", "Sec-Fetch-Dest",
        "Sec-Fetch-Mode", "Sec-Fetch-Site", "Origin", "Referer", "Cookie"}},
      {"rest",
       rest,
       {"Content-Type", "Accept", "Accept-Language", "Accept-Encoding", "X-Requested-With",
        "X-CSRF-Token", "X-Atmosphere-tracking-id", "Sec-CH-UA", "Sec-CH-UA-Mobile",
        "Sec-CH-UA-Platform", "Sec-Fetch-Dest", "Sec-Fetch-Mode", "Sec-Fetch-Site", "Origin",
        "Referer", "Cookie"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names_of(c.headers), c.names) << c.kind;
}

TEST(RequestHeaders, ValuesDifferBetweenPageAndScriptRequests) {
  const HeaderList landing = landing_page_headers();
  const HeaderList rest = rest_headers("http://127.0.0.1:8080/dx", "tok", "trk", "a=1; b=2");
  EXPECT_EQ(value_of(landing, "Accept"),
            "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,"
            "image/apng,*/*;q=0.8");
  EXPECT_EQ(value_of(landing, "Sec-Fetch-Dest"), "document");
  EXPECT_EQ(value_of(landing, "Sec-Fetch-Mode"), "navigate");
  EXPECT_EQ(value_of(landing, "Sec-Fetch-Site"), "none");
  EXPECT_EQ(value_of(rest, "Accept"), "*/*");
  EXPECT_EQ(value_of(rest, "Sec-Fetch-Dest"), "empty");
  EXPECT_EQ(value_of(rest, "Sec-Fetch-Mode"), "cors");
  EXPECT_EQ(value_of(rest, "Sec-Fetch-Site"), "same-origin");
  EXPECT_EQ(value_of(rest, "Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(value_of(rest, "Accept-Encoding"), "gzip, deflate, br, zstd");
  // Origin is the base URL as given, path kept, and Referer is the same URL with one slash
  // appended.
  EXPECT_EQ(value_of(rest, "Origin"), "http://127.0.0.1:8080/dx");
  EXPECT_EQ(value_of(rest, "Referer"), "http://127.0.0.1:8080/dx/");
  EXPECT_EQ(value_of(rest, "Cookie"), "a=1; b=2");
  EXPECT_EQ(value_of(rest, "X-CSRF-Token"), "tok");
  EXPECT_EQ(value_of(rest, "X-Atmosphere-tracking-id"), "trk");
}

TEST(RequestHeaders, ClientHintsCarryTheirQuotes) {
  const HeaderList headers = landing_page_headers();
  const std::string ua = value_of(headers, "Sec-CH-UA");
  EXPECT_EQ(ua, "\"Not(A:Brand\";v=\"99\", \"Google Chrome\";v=\"133\", \"Chromium\";v=\"133\"");
  // 65 counts each escaped quote as one character, so a value with its quotes stripped or doubled
  // fails here.
  EXPECT_EQ(ua.size(), 65u);
  EXPECT_EQ(value_of(headers, "Sec-CH-UA-Platform"), "\"Linux\"");
  EXPECT_EQ(value_of(headers, "Sec-CH-UA-Mobile"), "?0");
}

TEST(RequestHeaders, EmptyTokensAndCookiesStayAsEmptyHeaders) {
  const HeaderList rest = rest_headers("https://p.test", "", "", "");
  // 16 is the length of the rest list above: an empty token, tracking id or cookie drops no
  // header.
  EXPECT_EQ(rest.size(), 16u);
  EXPECT_EQ(value_of(rest, "X-CSRF-Token"), "");
  EXPECT_EQ(value_of(rest, "X-Atmosphere-tracking-id"), "");
  EXPECT_EQ(value_of(rest, "Cookie"), "");
}

}  // namespace
}  // namespace quendrix::dxtrade
