/*
 * Checks the cookie jar by storing Set-Cookie lines as if they were answered from one address,
 * then reading back what it keeps: the Cookie header it builds for another address, its stored
 * pairs, its size and single values. Each test starts from an empty jar, and within a test later
 * stores see the earlier ones.
 */
#include "dxtrade/session/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::dxtrade {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(CookieJar, ARequestCarriesOnlyTheCookiesMeantForItsAddress) {
  struct Case {
    const char* set_cookie;
    const char* from;
    const char* to;
    const char* header;
  };
  // Each case stores one Set-Cookie line as if from the first address, then gives the header
  // expected for the second; an empty header means the cookie is withheld. Without a Path, the
  // cookie's path defaults to the directory of the answering address, /api/auth in the last case,
  // so a request for / does not get it.
  const Case cases[] = {
      {"JSESSIONID=abc; Path=/; HttpOnly", "https://trade.example.com/",
       "https://trade.example.com/api/orders/single", "JSESSIONID=abc"},
      // Secure: never over plain http, the push handshake included.
      {"s=1; Secure; Path=/", "https://trade.example.com/", "http://trade.example.com/api/x", ""},
      {"s=1; Secure; Path=/", "https://trade.example.com/", "https://trade.example.com/api/x",
       "s=1"},
      // Domain: the host and its subdomains, never another host.
      {"d=1; Domain=example.com; Path=/", "https://sso.example.com/", "https://trade.example.com/",
       "d=1"},
      {"h=1; Path=/", "https://sso.example.com/", "https://trade.example.com/", ""},
      {"f=1; Domain=other.com; Path=/", "https://trade.example.com/", "https://other.com/", ""},
      {"f=1; Domain=other.com; Path=/", "https://trade.example.com/", "https://trade.example.com/",
       ""},
      // Path: its own and the paths below it.
      {"p=1; Path=/api", "https://trade.example.com/", "https://trade.example.com/api/suggest",
       "p=1"},
      {"p=1; Path=/api", "https://trade.example.com/", "https://trade.example.com/client/connector",
       ""},
      {"p=1", "https://trade.example.com/api/auth/login", "https://trade.example.com/", ""},
  };
  for (const auto& c : cases) {
    CookieJar jar;
    jar.store(std::vector<std::string>{c.set_cookie}, c.from);
    EXPECT_EQ(jar.header_for(c.to), c.header)
        << c.set_cookie << " from " << c.from << " to " << c.to;
  }
}

TEST(CookieJar, ALaterValueReplacesTheCookieAndPairsAreJoinedWithABlank) {
  CookieJar jar;
  const std::string base = "http://127.0.0.1:8080";
  jar.store(std::vector<std::string>{"a=1; Path=/", "b=2; Path=/"}, base + "/");
  // Stored from another path on the same host, a=3 replaces a=1 in place, so pairs() still lists a
  // ahead of b.
  jar.store(std::vector<std::string>{"a=3; Path=/"}, base + "/api/auth/login");
  EXPECT_EQ(jar.pairs(), (Pairs{{"a", "3"}, {"b", "2"}}));
  EXPECT_EQ(jar.header_for(base + "/api/x"), "a=3; b=2");
  // Max-Age=0 removes a from the jar, leaving only b.
  jar.store(std::vector<std::string>{"a=gone; Path=/; Max-Age=0"}, base + "/");
  EXPECT_EQ(jar.header_for(base + "/api/x"), "b=2");
}

TEST(CookieJar, TheJarKeepsTheNewest180AndDropsCookiesOver4KiB) {
  CookieJar jar;
  std::vector<std::string> flood;
  for (int i = 0; i < 10'000; ++i) flood.push_back("c" + std::to_string(i) + "=v");
  flood.push_back("c9900=replaced");  // a replacement keeps its age
  flood.push_back("big=" + std::string(65'600, 'x'));
  flood.push_back("edge=" + std::string(CookieJar::kMaxCookieBytes - 4, 'y'));
  // Of c0 to c9999, the newest 180 stay, c9820 to c9999. The replaced c9900 keeps its place, and
  // big is dropped for its size. Edge's name and value come to exactly kMaxCookieBytes, so it is
  // kept, and it evicts c9820.
  jar.store(flood, "https://trade.example.com/");
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(jar.value("big"), std::nullopt);
  EXPECT_EQ(jar.value("edge")->size(), CookieJar::kMaxCookieBytes - 4);
  EXPECT_EQ(jar.value("c9999"), "v");
  // "edge" pushed out the oldest one left.
  EXPECT_EQ(jar.value("c9820"), std::nullopt);
  EXPECT_EQ(jar.value("c9821"), "v");
  EXPECT_EQ(jar.value("c9900"), "replaced");
}

}  // namespace
}  // namespace quendrix::dxtrade
