#include "dxtrade/session/secret_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::dxtrade {
namespace {

// A password holding a quote, a backslash and a non-ASCII letter.
const std::string kPassword = "pa\"ss\\w\xC3\xB6rd";

TEST(SecretMask, EveryFormOfASecretIsMasked) {
  SecretMask mask;
  mask.add(kPassword);
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"as is", "login " + kPassword + " refused", "login *** refused"},
      {"JSON-escaped",
       R"({"echo":"pa\"ss\\w)"
       "\xC3\xB6"
       R"(rd"})",
       R"({"echo":"***"})"},
      {"non-ASCII as \\u", R"({"echo":"pa\"ss\\w\u00F6rd"})", R"({"echo":"***"})"},
      {"every character as \\u",
       R"(x=\u0070\u0061\u0022\u0073\u0073\u005c\u0077\u00f6\u0072\u0064;)", "x=***;"},
      {"percent-encoded", "password=pa%22ss%5Cw%C3%B6rd&user=t", "password=***&user=t"},
      {"percent-encoded in lower case", "p=pa%22ss%5cw%c3%b6rd", "p=***"},
      {"escaped twice (JSON quoted in JSON)", R"("{\"p\":\"pa\\\"ss\\\\w\\u00f6rd\"}")",
       R"("{\"p\":\"***\"}")"},
      {"twice in one text", kPassword + "/" + kPassword, "***/***"},
      {"a part of it is no secret", "pa\"ss", "pa\"ss"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask.apply(c.text), c.shown) << c.name;
}

TEST(SecretMask, MembersNamedLikeSecretsLoseTheirValues) {
  const SecretMask mask;
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {R"({"Password": "x", "user": "t"})", R"({"Password": "***", "user": "t"})"},
      {R"({"csrfToken":42,"JSESSIONID":null})", R"({"csrfToken":"***","JSESSIONID":"***"})"},
      {R"({"cookies": {"a": ["}", 1]}, "ok": true})", R"({"cookies": "***", "ok": true})"},
      {"{\n  \"sessionKey\": \"a\\\"b\",\n  \"x\": 1\n}",
       "{\n  \"sessionKey\": \"***\",\n  \"x\": 1\n}"},
      {R"({"message": "token expired"})", R"({"message": "token expired"})"},
      {R"({"accessToken": "cut sh)", R"({"accessToken": "***")"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask.apply(c.text), c.shown) << c.text;
}

TEST(SecretMask, ManySecretsAndOverlaps) {
  SecretMask mask;
  for (int i = 0; i < 10'000; ++i) mask.add("cookie-value-" + std::to_string(i));
  mask.add("abcd");
  mask.add("cdef");
  mask.add("ab");  // too short to be a secret
  EXPECT_EQ(mask.apply("x cookie-value-9999 y cookie-value-17z abcdef ab"), "x *** y ***z *** ab");
}

TEST(SecretMask, CookieValuesOfHeadersAndSetCookies) {
  SecretMask mask(HeaderList{{"Cookie", "A=first-v; B= second-v "}, {"X-CSRF-Token", "tok-123"}});
  mask.add_set_cookies(std::vector<std::string>{"ROT=rotated-secret-123; Path=/", "flag"});
  EXPECT_EQ(mask.shown("first-v second-v tok-123 rotated-secret-123 flag"), "*** *** *** *** flag");
}

}  // namespace
}  // namespace quendrix::dxtrade
