#include "text/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrix::text {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnly) {
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {" \t a b \n", "a b"},
      {"\u3000AAPL\u00a0", "AAPL"},
      {"\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205fX\u2009", "X"},
      {"\u200bX", "\u200bX"},  // zero-width space is not white space
      {"   ", ""},
      {"", ""},
      {"\xff ", "\xff"},
      {"\xC2 x", "\xC2 x"},  // a truncated sequence is not space either
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace quendrix::text
