/*
 * Tests SecretMask by registering secrets through each of its entry points and comparing apply's
 * (or shown's) output with an expected text. The entry points are add, add_credentials,
 * add_cookie_value, add_set_cookies and header lists passed to the constructor. In the expected
 * text each masked occurrence becomes "***" and everything else stays as sent. The cases cover the
 * encodings a secret may be echoed in, JSON members whose names mark them as secrets even with no
 * secret registered, overlapping and numerous secrets, and the 8-byte threshold that applies to
 * cookie values but not to passwords or CSRF tokens.
 */
#include "dxtrade/session/secret_mask.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::dxtrade {
namespace {

// A password holding a quote, a backslash and a non-ASCII letter.
const std::string kPassword = "pa\"ss\\w\xC3\xB6rd";

// Each case embeds the one password added through add in a different escaping layer; the last case
// shows that a prefix of the secret alone matches nothing.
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
  // The case name is streamed into the failure message so a failing row can be identified in the
  // loop.
  for (const auto& c : cases) EXPECT_EQ(mask.apply(c.text), c.shown) << c.name;
}

// The password and the CSRF token as web pages and scripts echo them. The
// password's base64 differs between the two alphabets, and the token's too.
const std::string kEchoedPassword = "pa\"ss\\w0rd-\xC3\xA9>?";
const std::string kToken = "T0k?n~9z";

// The token comes from the X-CSRF-Token header given to the constructor, and the password from
// add_credentials together with the user name; the user name is why the base64 forms of
// user:password are expected to be masked.
TEST(SecretMask, EveryEchoOfThePasswordAndTheTokenIsMasked) {
  SecretMask mask(HeaderList{{"X-CSRF-Token", kToken}});
  mask.add_credentials("trader", kEchoedPassword);
  const struct {
    const char* form;
    std::string password;
    std::string token;  // empty: no such form of a token
  } cases[] = {
      {"as is", kEchoedPassword, kToken},
      {"upper-cased", "PA\"SS\\W0RD-\xC3\x89>?", "T0K?N~9Z"},
      {"upper-cased, JSON-escaped", R"(PA\"SS\\W0RD-\u00C9>?)", R"(T0K\u003FN~9Z)"},
      {"HTML named entities", "pa&quot;ss\\w0rd-\xC3\xA9&gt;?", ""},
      {"HTML decimal entities",
       "&#112;&#97;&#34;&#115;&#115;&#92;&#119;&#48;&#114;&#100;&#45;&#233;&#62;&#63;",
       "&#84;&#48;&#107;&#63;&#110;&#126;&#57;&#122;"},
      {"HTML hex entities in either case",
       "&#x70;&#X61;&#x22;&#x73;&#x73;&#x5c;&#x77;&#x30;&#x72;&#x64;&#x2D;&#xe9;&#x3E;&#x3f;",
       "&#x54;&#X30;&#x6b;&#x3F;&#x6e;&#x7e;&#x39;&#x7a;"},
      {"HTML entities mixed, leading zeros", "pa&#034;ss&#x5C;w0rd&#45;&#xE9;&GT;?",
       "T0k&#063;n&#x7E;9z"},
      {"\\x escapes", R"(pa\x22ss\x5cw0rd\x2d\xc3\xa9\x3e?)", R"(T0k\x3fn\x7E9z)"},
      {"JSON-escaped twice",
       R"(pa\\\"ss\\\\w0rd-)"
       "\xC3\xA9>?",
       R"(T0k\\u003fn~9z)"},
      {"JSON-escaped three times", R"(pa\\\\\\\"ss\\\\\\\\w0rd-\\\\u00e9>?)",
       R"(T0k\\\\u003fn~9z)"},
      {"JSON-escaped, then HTML", "pa\\&quot;ss\\\\w0rd-\xC3\xA9&gt;?", R"(T0k\u003fn&#126;9z)"},
      {"JSON-escaped, then percent-encoded", "pa%5C%22ss%5C%5Cw0rd-%C3%A9%3E%3F",
       "T0k%5Cu003fn~9z"},
      {"base64", "cGEic3NcdzByZC3DqT4/", "VDBrP25+OXo="},
      {"base64 without padding", "cGEic3NcdzByZC3DqT4/", "VDBrP25+OXo"},
      {"URL-safe base64", "cGEic3NcdzByZC3DqT4_", "VDBrP25-OXo="},
      {"URL-safe base64 without padding", "cGEic3NcdzByZC3DqT4_", "VDBrP25-OXo"},
      {"base64, percent-encoded", "cGEic3NcdzByZC3DqT4%2F", "VDBrP25%2BOXo%3D"},
      {"base64 of user:password", "dHIrWZMtVyNfZsCcBKtymkCmg3l+Ik==", ""},
      {"base64 of user:password without padding", "dHQuJMLtHmZaJzYdSRqnjrHwa2i+Lx", ""},
      {"URL-safe base64 of user:password", "dHWmIJDgBgOsRyRpMCggplYir1c-Vx==", ""},
      {"URL-safe base64 of user:password without padding", "dHVsOXPjWhSoWlWyFYfqmuAxe1i-Mf", ""},
  };
  for (const auto& c : cases) {
    // Each password form is checked with text on both sides, so the match has to be found inside a
    // longer string rather than as the whole input.
    EXPECT_EQ(mask.apply("Basic " + c.password + " refused"), "Basic *** refused")
        << "password " << c.form;
    // An empty token means that form has no token case, so only the password is checked for that
    // row.
    if (!c.token.empty()) {
      EXPECT_EQ(mask.apply("<p>" + c.token + "</p>"), "<p>***</p>") << "token " << c.form;
    }
  }
}

// Only what is a secret goes: escapes, base64 and capitals of anything else,
// and a part of a secret in any form, stay as sent.
TEST(SecretMask, WhatIsNoSecretStaysAsSentInEveryForm) {
  // The setup is the same as in the previous test, so these negative cases run against the very
  // secrets that were masked there.
  SecretMask mask(HeaderList{{"X-CSRF-Token", kToken}});
  mask.add_credentials("trader", kEchoedPassword);
  // Each text must come back byte for byte. The texts hold the user name (plain, in capitals and
  // encoded), escapes of other characters, only a part of the password or token, entities missing
  // their semicolon, and numeric entities outside valid Unicode code points.
  for (const std::string& text : {
           std::string(
               R"({"user":"trader","note":"&quot;hi&quot; &amp; &#65;&#x41; \x41 %41 \u0041"})"),
           std::string("TRADER dHJhZGVy dHJhZGVyOg== cGEic3Nc"),
           std::string("pa&quot;ss PA&QUOT;SS pa\\x22ss T0k&#63;n &eacute; &#xD800; &#1114112;"),
           std::string("pa&quotss\\w0rd-\xC3\xA9&gt;? T0k&#63n~9z"),
       })
    EXPECT_EQ(mask.apply(text), text);
}

// No secret is registered here: values are replaced because of their member name alone. Any value
// type (number, null, nested object with a brace inside a string) becomes a quoted "***". An
// escaped quote does not end a string early, and a value cut off before its closing quote is still
// masked.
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
  // The input text is printed on failure because these cases have no name field.
  for (const auto& c : cases) EXPECT_EQ(mask.apply(c.text), c.shown) << c.text;
}

// A member is masked when its whole name, or its last word, names a secret;
// a secret's word inside a longer name says nothing of its value.
TEST(SecretMask, MembersAreMaskedByTheirNameNotByAWordInIt) {
  // Table of member names with whether their value must be masked; names ending in a secret word
  // are masked, while a secret word followed by another word is not.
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
    // The member is written as "name": with no space, and the value is a single byte, so neither
    // spacing nor value length can decide the outcome.
    const std::string member = fmt::format(R"("{}":)", c.name);
    // A one-byte value too: the name alone decides.
    const std::string text = "{" + member + R"("x","n":1})";
    const std::string shown = "{" + member + R"("***","n":1})";
    EXPECT_EQ(mask.apply(text), c.masked ? shown : text) << c.name;
  }
}

// Ten thousand cookie values exercise matching against many patterns at once. In
// "cookie-value-17z" the longer registered value cookie-value-17 wins over cookie-value-1, leaving
// "z". In "abcdef", abcd covers bytes 0–3 and cdef covers 2–5, and the overlap yields one "***".
TEST(SecretMask, ManySecretsAndOverlaps) {
  SecretMask mask;
  for (int i = 0; i < 10'000; ++i) mask.add_cookie_value("cookie-value-" + std::to_string(i));
  mask.add("abcd");
  mask.add("cdef");
  // Since the 7-byte cookie value is ignored, "abcdefg" is masked only through abcd and cdef,
  // leaving "g".
  mask.add_cookie_value("abcdefg");  // too short for a cookie value to be a secret
  EXPECT_EQ(mask.apply("x cookie-value-9999 y cookie-value-17z abcdef abcdefg"),
            "x *** y ***z *** ***g");
}

// Cookie values of 8 bytes or more are ids and tokens; shorter ones are
// flags and small numbers, masked nowhere, however the cookie came.
TEST(SecretMask, CookieValuesAreMaskedFromEightBytes) {
  // The same value is fed in three ways: a Cookie header, a Set-Cookie line and add_cookie_value.
  // All three must agree: "a1b2c3d4" (8 bytes) is masked, while "PAPER-1" (7 bytes) and "true" are
  // not.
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
    // The header holds another cookie "a=1" before it and a trailing space after it, so the value
    // is found among several cookies and without the padding.
    const SecretMask from_header(HeaderList{{"Cookie", "a=1; " + cookie + " "}});
    SecretMask from_set_cookie;
    // The "; Path=/" attribute follows the value and must not become part of the registered
    // secret.
    from_set_cookie.add_set_cookies(std::vector<std::string>{cookie + "; Path=/"});
    SecretMask from_agent;
    from_agent.add_cookie_value(c.value);
    EXPECT_EQ(from_header.apply(c.text), c.shown) << "Cookie: " << cookie;
    EXPECT_EQ(from_set_cookie.apply(c.text), c.shown) << "Set-Cookie: " << cookie;
    EXPECT_EQ(from_agent.apply(c.text), c.shown) << "agent's cookie: " << cookie;
  }
}

TEST(SecretMask, TheCsrfTokenAndThePasswordAreMaskedWhateverTheirLength) {
  // "t1" and "pw" are only two bytes, yet are masked, unlike short cookie values. "p%77" is the
  // password percent-encoded, and the Cookie header value reaches the mask through the
  // constructor.
  SecretMask mask(HeaderList{{"X-CSRF-Token", "t1"}, {"Cookie", "A=first-value-1"}});
  mask.add("pw");
  EXPECT_EQ(mask.shown("csrf t1, password pw (p%77), cookie first-value-1"),
            "csrf ***, password *** (***), cookie ***");
}

}  // namespace
}  // namespace quendrix::dxtrade
