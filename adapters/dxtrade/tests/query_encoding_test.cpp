/*
 * Checks percent_encode case by case: letters, digits and -._~ pass unchanged, and every other
 * byte, UTF-8 bytes included, becomes % and two uppercase hex digits.
 */
#include "dxtrade/session/query_encoding.h"

#include <gtest/gtest.h>

namespace quendrix::dxtrade {
namespace {

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  const struct {
    const char* raw;
    const char* encoded;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c", "a%20b%26c"},
      {"x+y=z#?%/", "x%2By%3Dz%23%3F%25%2F"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.raw), c.encoded) << c.raw;
}

}  // namespace
}  // namespace quendrix::dxtrade
