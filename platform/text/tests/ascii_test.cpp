#include <gtest/gtest.h>

#include "text/ascii.h"

namespace quendrix::text {
namespace {

TEST(Ascii, OnlyLettersAToZChangeCase) {
  EXPECT_EQ(ascii_lower("Set-Cookie \xC3\x84Z[@]"), "set-cookie \xC3\x84z[@]");  // UTF-8 bytes stay
  EXPECT_TRUE(ascii_iequals("Sec-WebSocket-Key", "sec-websocket-key"));
  EXPECT_FALSE(ascii_iequals("Cookie", "Cookie2"));
  EXPECT_FALSE(
      ascii_iequals("[", "{"));  // 0x5B and 0x7B differ by the case bit but are not letters
}

}  // namespace
}  // namespace quendrix::text
