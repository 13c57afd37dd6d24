/*
 * Tests CookieStore and parse_cookie_date. CookieStore takes Set-Cookie values with the URL they
 * came from and a time, and later builds the Cookie header for a request. parse_cookie_date reads
 * the loose date forms that Expires may carry. Every store call passes the fixed kNow, so expiry
 * outcomes never depend on the real clock.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "http/cookie_date.h"
#include "http/cookie_store.h"

namespace quendrix::http {
namespace {

using namespace std::chrono_literals;

// Expiry in the cases is measured against this moment, so an Expires in 2015 is already past and
// one in 2099 is still ahead.
const CookieStore::Clock::time_point kNow =
    std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + 8h;

// value() throws when the text does not parse, so a mistyped URL fails the test instead of
// slipping through.
Url url(std::string_view text) { return parse_url(text).value(); }

TEST(CookieStore, WhichRequestsACookieGoesTo) {
  struct Case {
    const char* set_cookie;
    const char* from;
    const char* to;
    const char* header;  // for `to`
  };
  // Each row stores one Set-Cookie received from `from` and expects `header` when asking for `to`;
  // an empty header means nothing is sent. Without Path the default is the request's directory.
  // Without Domain the cookie is host-only. A Domain must be the host or a parent of it, and a
  // bare label such as com is refused except for localhost. Path matches only at a slash boundary.
  // Secure cookies go only to https. Max-Age outranks Expires. Names and values are trimmed, and
  // the value may contain =.
  const Case cases[] = {
      {"a=1", "http://example.com/app/login", "http://example.com/app/x", "a=1"},
      {"a=1", "http://example.com/app/login", "http://example.com/other", ""},  // default path /app
      {"a=1", "http://example.com/", "http://sub.example.com/", ""},            // host-only
      {"a=1; Domain=.example.com", "http://www.example.com/", "http://sub.example.com/", "a=1"},
      {"a=1; Domain=example.com", "http://example.com/", "http://notexample.com/", ""},
      {"a=1; Domain=other.com", "http://example.com/", "http://other.com/",
       ""},  // foreign domain refused
      {"a=1; Domain=com", "http://example.com/", "http://example.com/",
       ""},  // could be a public suffix
      {"a=1; Domain=localhost", "http://localhost/", "http://localhost/", "a=1"},
      {"a=1; Path=/api", "http://example.com/", "http://example.com/api/orders", "a=1"},
      {"a=1; Path=/api", "http://example.com/", "http://example.com/apix", ""},
      {"a=1; Secure", "https://example.com/", "http://example.com/", ""},
      {"a=1; Secure", "https://example.com/", "https://example.com/", "a=1"},
      {"a=1; Max-Age=0", "http://example.com/", "http://example.com/", ""},
      {"a=1; Max-Age=60", "http://example.com/", "http://example.com/", "a=1"},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://example.com/", "http://example.com/",
       ""},
      {"a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT", "http://example.com/", "http://example.com/",
       "a=1"},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", "http://example.com/",
       "http://example.com/", "a=1"},
      {" a = x=y ; HttpOnly", "http://example.com/", "http://example.com/", "a=x=y"},
      {"novalue", "http://example.com/", "http://example.com/", ""},
      {"=1", "http://example.com/", "http://example.com/", ""},
      {"a=1", "http://127.0.0.1:8080/", "http://127.0.0.1:9090/",
       "a=1"},  // ports do not separate cookies
      {"a=1; Domain=0.0.1", "http://127.0.0.1/", "http://127.0.0.1/", ""},
  };
  // Each case starts with a fresh store, so no cookie from an earlier row can leak into the header
  // of a later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set_cookie);
    CookieStore store;
    store.store(c.set_cookie, url(c.from), kNow);
    EXPECT_EQ(store.header_for(url(c.to), kNow), c.header);
  }
}

// A Set-Cookie holding NUL, CR, LF, DEL or another control character is dropped whole, even when
// the character sits in an attribute. The cookie stored before it stays sendable.
TEST(CookieStore, AValueWithAControlCharacterIsIgnoredAndLaterRequestsStaySendable) {
  using namespace std::string_view_literals;
  const Url site = url("http://example.com/");
  for (std::string_view set_cookie : {"a\0\0HTTP/1.1 200 O=1; Domain=.example.com"sv, "a=1\rX: y"sv,
                                      "a=1\n"sv, "a=\x7f"sv, "a=1; \x01Path=/"sv}) {
    SCOPED_TRACE(testing::PrintToString(std::string(set_cookie)));
    CookieStore store;
    store.store("keep=1", site, kNow);
    store.store(set_cookie, site, kNow);
    EXPECT_EQ(store.header_for(site, kNow), "keep=1");
  }
  CookieStore store;
  // A tab between attributes is treated like a space, so this Path still applies and the cookie is
  // kept.
  store.store("a=1;\tPath=/", site, kNow);  // HTAB is a blank
  EXPECT_EQ(store.header_for(site, kNow), "a=1");
}

// The header lists cookies with longer paths first, so c (/api) comes before b and a, which keep
// their order of first storage. Storing b again replaces its value in place. Max-Age=0 deletes b,
// and a cookie with Max-Age=10 is gone 11 s later.
TEST(CookieStore, ReplacementDeletionAndOrder) {
  CookieStore store;
  const Url site = url("http://example.com/api/x");
  store.store("b=1; Path=/", site, kNow);
  store.store("c=1; Path=/api", site, kNow);
  store.store("a=1; Path=/", site, kNow);
  store.store("b=2; Path=/", site, kNow);  // replaces, keeps its place
  EXPECT_EQ(store.header_for(site, kNow), "c=1;b=2;a=1");
  store.store("b=; Path=/; Max-Age=0", site, kNow);
  EXPECT_EQ(store.header_for(site, kNow), "c=1;a=1");
  store.store("short=1; Max-Age=10", site, kNow);
  EXPECT_EQ(store.header_for(site, kNow + 11s), "c=1;a=1");
}

// After 10,000 cookies for one host, only the newest kMaxCookiesPerDomain remain: c9820 through
// c9999. The cookie with a kMaxCookieBytes value is not among them. The cookie of the other host
// is untouched, and values() still lists it first.
TEST(CookieStore, AFloodKeepsTheNewest180OfTheHostAndLeavesOtherHostsAlone) {
  CookieStore store;
  const Url other = url("http://other.example/");
  store.store("keep=me", other, kNow);
  const Url site = url("http://example.com/");
  for (int i = 0; i < 10'000; ++i) store.store("c" + std::to_string(i) + "=v", site, kNow);
  store.store("big=" + std::string(CookieStore::kMaxCookieBytes, 'x'), site, kNow);
  const std::string header = store.header_for(site, kNow);
  // Header entries are joined by ';' with no space, so the count of separators plus one is the
  // number of cookies sent.
  EXPECT_EQ(std::ranges::count(header, ';') + 1, CookieStore::kMaxCookiesPerDomain);
  EXPECT_TRUE(header.starts_with("c9820=v;")) << header.substr(0, 40);
  EXPECT_TRUE(header.ends_with(";c9999=v")) << header.substr(header.size() - 40);
  EXPECT_EQ(store.header_for(other, kNow), "keep=me");
  const std::vector<std::string> values = store.values();
  EXPECT_EQ(values.front(), "me");
  EXPECT_EQ(values.size(), CookieStore::kMaxCookiesPerDomain + 1);
}

TEST(CookieDate, LenientFormats) {
  // Builds the expected UTC time point from calendar fields; for example at(2015, 10, 21, 7, 28,
  // 0) is 07:28:00 on 21 October 2015.
  const auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
    return std::chrono::sys_days(std::chrono::year(y) / m / d) + std::chrono::hours(h) +
           std::chrono::minutes(min) + std::chrono::seconds(s);
  };
  struct Case {
    const char* text;
    std::optional<CookieStore::Clock::time_point> when;
  };
  // Weekday and month names, two-digit years, asctime order, a lowercase full month name and
  // single-digit time fields are all accepted. A missing time, 31 Feb, hour 25, an unknown month
  // or year 1600 give nullopt. 1650 clamps to the clock's epoch, and year 9999 clamps to
  // 2200-01-01.
  const Case cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", at(2015, 10, 21, 7, 28, 0)},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", at(2015, 10, 21, 7, 28, 0)},
      {"Wed Oct 21 07:28:00 2015", at(2015, 10, 21, 7, 28, 0)},
      {"21 october 1999 1:2:3", at(1999, 10, 21, 1, 2, 3)},
      {"31 Feb 2020 00:00:00", std::nullopt},
      {"21 Oct 2015", std::nullopt},
      {"21 Oct 2015 25:00:00", std::nullopt},
      {"21 Zzz 2015 07:28:00", std::nullopt},
      {"1 Jan 1600 00:00:00", std::nullopt},
      {"1 Jan 1650 00:00:00",
       CookieStore::Clock::time_point{}},  // before the clock's range: the epoch
      {"1 Jan 9999 00:00:00", at(2200, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_cookie_date(c.text), c.when);
  }
}

}  // namespace
}  // namespace quendrix::http
