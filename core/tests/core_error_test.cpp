/*
 * Tests the display text of each CoreError kind and the same text through fmt formatting. It also
 * tests map_http_status's message built from the status, final URL and body, and which environment
 * values turn debug_switch_from on.
 */
#include "core_error.h"

#include <gtest/gtest.h>

#include "debug_switch.h"
#include "map_http_error.h"

namespace quendrix {
namespace {

TEST(CoreError, DisplayTexts) {
  const struct {
    CoreError error;
    std::string display;
  } cases[] = {
      {CoreError::config("x"), "config error: x"},
      {CoreError::login("bad"), "login failed: bad"},
      {CoreError::http("HTTP 500 from u: b"), "HTTP error: HTTP 500 from u: b"},
      {CoreError::websocket("closed"), "WebSocket error: closed"},
      {CoreError::json("expected value at line 1 column 1"),
       "JSON error: expected value at line 1 column 1"},
      {CoreError::io("Broken pipe (os error 32)"), "IO error: Broken pipe (os error 32)"},
      {CoreError::live_account_guard("U1", std::nullopt),
       "live account guard: account U1 is not a paper account (paperMoney=None). Set allow_live "
       "= true to trade on live accounts."},
      {CoreError::live_account_guard("U2", false),
       "live account guard: account U2 is not a paper account (paperMoney=Some(false)). Set "
       "allow_live = true to trade on live accounts."},
      {CoreError::live_account_guard("U3", true),
       "live account guard: account U3 is not a paper account (paperMoney=Some(true)). Set "
       "allow_live = true to trade on live accounts."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    // Formatting a CoreError with fmt gives the same text as display().
    EXPECT_EQ(fmt::format("Config error: {}", c.error), "Config error: " + c.display);
  }
}

TEST(MapHttpStatus, StatusTexts) {
  // The body is one byte over kMaxErrorBodyBytes. A body that large is left out of the message,
  // like an empty or absent one, which gives the "HTTP n from url" form.
  const std::string huge(kMaxErrorBodyBytes + 1, 'a');
  const struct {
    int status;
    std::string final_url;
    std::optional<std::string> body;
    std::string display;
  } cases[] = {
      {404, "https://h/x", std::string{}, "HTTP error: HTTP 404 from https://h/x"},
      {500, "https://h/y", std::string("oops"), "HTTP error: HTTP 500: oops (from https://h/y)"},
      {400, "u", std::string("a\xFFz"), "HTTP error: HTTP 400: a\xEF\xBF\xBDz (from u)"},
      {502, "u", huge, "HTTP error: HTTP 502 from u"},
      {503, "u", std::nullopt, "HTTP error: HTTP 503 from u"},
  };
  for (const auto& c : cases) {
    const CoreError mapped = map_http_status(c.status, c.final_url, c.body);
    // Client and server statuses alike map to the Http kind.
    EXPECT_EQ(mapped.kind(), CoreErrorKind::Http);
    EXPECT_EQ(mapped.display(), c.display);
  }
}

// Any valid text turns the switch on, even "0", "false" or an empty value. Only an unset variable
// or a value that is not valid text leaves it off.
TEST(DebugSwitch, OnForAnyValidValue) {
  EXPECT_TRUE(debug_switch_from(std::string_view("")));
  EXPECT_TRUE(debug_switch_from(std::string_view("0")));
  EXPECT_TRUE(debug_switch_from(std::string_view("false")));
  EXPECT_FALSE(debug_switch_from(std::nullopt));
  EXPECT_FALSE(debug_switch_from(std::string_view("\xFF")));
}

}  // namespace
}  // namespace quendrix
