#include "text/utf8.h"

#include <gtest/gtest.h>

namespace quendrix::text {
namespace {

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string lossy;
};

TEST(Utf8, ValidationAndReplacement) {
  const Utf8Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xE2\x86\x92 arrow", true, "\xE2\x86\x92 arrow"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFFz", false, "a\xEF\xBF\xBDz"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x86", false, "\xEF\xBF\xBD"},                            // cut short
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

}  // namespace
}  // namespace quendrix::text
