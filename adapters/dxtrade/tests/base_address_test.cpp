#include "dxtrade/session/base_address.h"

#include <gtest/gtest.h>

#include "session_fixture.h"

namespace quendrix::dxtrade::testing {
namespace {

TEST(BaseAddress, PlainHttpOnlyToThisMachine) {
  const struct {
    const char* base;
    bool accepted;
  } cases[] = {
      {"https://trade.example.com", true},
      {"https://192.0.2.2:8443", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.8.9.10", true},
      {"http://localhost:8080", true},
      {"http://LOCALHOST:8080", true},
      {"http://[::1]:8080", true},
      {"http://[0:0:0:0:0:0:0:1]", true},
      {"http://192.0.2.2:8080", false},
      {"http://trade.example.com", false},
      {"HTTP://trade.example.com", false},
      {"http://localhost.example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"http://[::2]:8080", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_base_address(c.base);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.base;
    if (!checked) {
      EXPECT_EQ(checked.error().kind(), CoreErrorKind::Config) << c.base;
      EXPECT_TRUE(checked.error().text().starts_with("base_url is plain http to "))
          << checked.error().text();
    }
  }
}

TEST(BaseAddress, APlainHttpBaseOfAnotherHostSendsNothing) {
  Connecting c(false);
  const std::string port = std::to_string(c.dx.platform.port());
  c.config.broker.base_url = "http://192.0.2.2:" + port;
  const auto connected = c.connect();
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().display(),
            "config error: base_url is plain http to 192.0.2.2, which is not this machine: the "
            "password and the session would cross the network unencrypted. Use https (plain "
            "http is only for 127.0.0.1, ::1 and localhost)");
  EXPECT_TRUE(c.dx.platform.requests().empty());
}

}  // namespace
}  // namespace quendrix::dxtrade::testing
