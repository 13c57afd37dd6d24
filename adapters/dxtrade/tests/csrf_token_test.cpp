/*
 * Checks find_csrf_token against a table of pages and the token each must give. Only name="csrf",
 * written exactly so and followed later by content="..." with a closing quote, yields a value. Any
 * other quoting, spacing, case or order yields an empty result.
 */
#include "dxtrade/session/csrf_token.h"

#include <gtest/gtest.h>

namespace quendrix::dxtrade {
namespace {

TEST(FindCsrfToken, ExactByteSearch) {
  const struct {
    const char* name;
    const char* page;
    const char* token;
  } cases[] = {
      {"meta tag", R"(<meta name="csrf" content="t0k-3n">)", "t0k-3n"},
      {"empty value", R"(<meta name="csrf" content="">)", ""},
      {"no name", R"(<meta content="x">)", ""},
      {"name without later content", R"(<meta content="x" name="csrf">)", ""},
      {"content without closing quote", R"(<meta name="csrf" content="abc)", ""},
      {"single quotes", R"(<meta name='csrf' content="x">)", ""},
      {"blanks around '='", R"(<meta name = "csrf" content="x">)", ""},
      {"capitals", R"(<meta NAME="csrf" content="x">)", ""},
      {"content before name takes the next tag's",
       R"(<meta content="mine" name="csrf"><meta name="other" content="next">)", "next"},
      {"first name wins", R"(<i name="csrf" content="a"><i name="csrf" content="b">)", "a"},
  };
  // Streaming the case name labels a failing row. The last two rows show that the content taken is
  // the first one after the name, even when it sits in a later tag.
  for (const auto& c : cases) EXPECT_EQ(find_csrf_token(c.page), c.token) << c.name;
}

}  // namespace
}  // namespace quendrix::dxtrade
