#include "dxtrade/session/secret_mask.h"

#include <fmt/format.h>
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
      {"{\n  \"sessionId\": \"a\\\"b\",\n  \"x\": 1\n}",
       "{\n  \"sessionId\": \"***\",\n  \"x\": 1\n}"},
      {R"({"message": "token expired"})", R"({"message": "token expired"})"},
      {R"({"accessToken": "cut sh)", R"({"accessToken": "***")"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask.apply(c.text), c.shown) << c.text;
}

// A member is masked when its whole name, or its last word, names a secret;
// a secret's word inside a longer name says nothing of its value.
TEST(SecretMask, MembersAreMaskedByTheirNameNotByAWordInIt) {
  const SecretMask mask;
  const struct {
    const char* name;
    bool masked;
  } cases[] = {
      {"password", true},        {"PASSWORD", true},       {"passwd", true},
      {"secret", true},          {"token", true},          {"csrf", true},
      {"cookie", true},          {"cookies", true},        {"sessionid", true},
      {"JSESSIONID", true},      {"userPassword", true},   {"user_password", true},
      {"accessToken", true},     {"refresh_token", true},  {"clientSecret", true},
      {"sessionId", true},       {"SessionID", true},      {"x_session_id", true},
      {"csrfToken", true},       {"X-CSRF-Token", true},   {"Set-Cookie", true},
      {"tradingSession", false}, {"sessionType", false},   {"session", false},
      {"tokenType", false},      {"cookieConsent", false}, {"passwordExpired", false},
      {"success", false},        {"message", false},
  };
  for (const auto& c : cases) {
    const std::string member = fmt::format(R"("{}":)", c.name);
    // A one-byte value too: the name alone decides.
    const std::string text = "{" + member + R"("x","n":1})";
    const std::string shown = "{" + member + R"("***","n":1})";
    EXPECT_EQ(mask.apply(text), c.masked ? shown : text) << c.name;
  }
}

TEST(SecretMask, ManySecretsAndOverlaps) {
  SecretMask mask;
  for (int i = 0; i < 10'000; ++i) mask.add_cookie_value("cookie-value-" + std::to_string(i));
  mask.add("abcd");
  mask.add("cdef");
  mask.add_cookie_value("abcdefg");  // too short for a cookie value to be a secret
  EXPECT_EQ(mask.apply("x cookie-value-9999 y cookie-value-17z abcdef abcdefg"),
            "x *** y ***z *** ***g");
}

// Cookie values of 8 bytes or more are ids and tokens; shorter ones are
// flags and small numbers, masked nowhere, however the cookie came.
TEST(SecretMask, CookieValuesAreMaskedFromEightBytes) {
  const struct {
    std::string name;
    std::string value;
    std::string text;
    std::string shown;
  } cases[] = {
      {"consent", "true", R"({"success":true})", R"({"success":true})"},
      {"lang", "en-US", "lang=en-US", "lang=en-US"},
      {"ACCT", "PAPER-1", "account PAPER-1", "account PAPER-1"},
      {"SID", "a1b2c3d4", "sid a1b2c3d4.", "sid ***."},
      {"JSESSIONID", "auth-0ff1ce-5e55", "seen JSESSIONID=auth-0ff1ce-5e55", "seen JSESSIONID=***"},
  };
  for (const auto& c : cases) {
    const std::string cookie = c.name + "=" + c.value;
    const SecretMask from_header(HeaderList{{"Cookie", "a=1; " + cookie + " "}});
    SecretMask from_set_cookie;
    from_set_cookie.add_set_cookies(std::vector<std::string>{cookie + "; Path=/"});
    SecretMask from_agent;
    from_agent.add_cookie_value(c.value);
    EXPECT_EQ(from_header.apply(c.text), c.shown) << "Cookie: " << cookie;
    EXPECT_EQ(from_set_cookie.apply(c.text), c.shown) << "Set-Cookie: " << cookie;
    EXPECT_EQ(from_agent.apply(c.text), c.shown) << "agent's cookie: " << cookie;
  }
}

TEST(SecretMask, TheCsrfTokenAndThePasswordAreMaskedWhateverTheirLength) {
  SecretMask mask(HeaderList{{"X-CSRF-Token", "t1"}, {"Cookie", "A=first-value-1"}});
  mask.add("pw");
  EXPECT_EQ(mask.shown("csrf t1, password pw (p%77), cookie first-value-1"),
            "csrf ***, password *** (***), cookie ***");
}

}  // namespace
}  // namespace quendrix::dxtrade
