#include "dxtrade/session/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::dxtrade {
namespace {

struct StoreCase {
  const char* name;
  std::vector<std::string> set_cookies;
  CookieJar expected;
};

TEST(StoreSetCookies, KeepsOnlyTheFirstPairOfEachValue) {
  const std::vector<StoreCase> cases = {
      {"attributes dropped", {"JSESSIONID=abc; Path=/; HttpOnly"}, {{"JSESSIONID", "abc"}}},
      {"blanks trimmed around name and value", {"  sid  =  v1  ; Secure"}, {{"sid", "v1"}}},
      {"unicode spaces trimmed", {"\xC2\xA0sid\xE3\x80\x80=v\xE2\x80\x89"}, {{"sid", "v"}}},
      {"value keeps its own '='", {"tok=a=b==; Path=/"}, {{"tok", "a=b=="}}},
      {"empty value", {"gone=; Max-Age=0"}, {{"gone", ""}}},
      {"empty name", {"=lonely"}, {{"", "lonely"}}},
      {"no '=' before the first ';' stores nothing", {"flag; Path=/"}, {}},
      {"later value replaces earlier", {"a=1", "a=2"}, {{"a", "2"}}},
      {"names differ by case", {"A=1", "a=2"}, {{"A", "1"}, {"a", "2"}}},
  };
  for (const auto& c : cases) {
    CookieJar jar;
    store_set_cookies(jar, c.set_cookies);
    EXPECT_EQ(jar, c.expected) << c.name;
  }
}

TEST(StoreSetCookies, LaterResponseReplacesValueAndKeepsOthers) {
  CookieJar jar;
  store_set_cookies(jar, std::vector<std::string>{"a=1", "b=2"});
  store_set_cookies(jar, std::vector<std::string>{"a=3"});
  EXPECT_EQ(jar, (CookieJar{{"a", "3"}, {"b", "2"}}));
}

TEST(StoreSetCookies, TheJarKeepsTheNewest180AndDropsCookiesOver4KiB) {
  CookieJar jar;
  std::vector<std::string> flood;
  for (int i = 0; i < 10'000; ++i) flood.push_back("c" + std::to_string(i) + "=v");
  flood.push_back("c9900=replaced");  // a replacement keeps its age
  flood.push_back("big=" + std::string(65'600, 'x'));
  flood.push_back("edge=" + std::string(CookieJar::kMaxCookieBytes - 4, 'y'));
  store_set_cookies(jar, flood);
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(jar.count("big"), 0u);
  EXPECT_EQ(jar.at("edge").size(), CookieJar::kMaxCookieBytes - 4);
  EXPECT_EQ(jar.at("c9999"), "v");
  // "edge" pushed out the oldest one left.
  EXPECT_EQ(jar.count("c9820"), 0u);
  EXPECT_EQ(jar.at("c9821"), "v");
  EXPECT_EQ(jar.at("c9900"), "replaced");
}

TEST(CookieHeader, JoinsPairsWithSemicolonAndBlank) {
  EXPECT_EQ(cookie_header({}), "");
  EXPECT_EQ(cookie_header({{"gone", ""}}), "gone=");
  EXPECT_EQ(cookie_header({{"", "v"}}), "=v");
  const std::string two = cookie_header({{"a", "1"}, {"b", "2"}});
  EXPECT_TRUE(two == "a=1; b=2" || two == "b=2; a=1") << two;
}

}  // namespace
}  // namespace quendrix::dxtrade
