#include "text/format_characters.h"

#include <gtest/gtest.h>

namespace quendrix::text {
namespace {

TEST(InvisibleFormatCharacter, TakesEachListedRangeAndNothingBesideIt) {
  const struct {
    char32_t first;
    char32_t last;
  } listed[] = {
      {0x061C, 0x061C},  // Arabic letter mark
      {0x200B, 0x200F},  // zero-width space, joiners, direction marks
      {0x2028, 0x202E},  // line and paragraph separators, embeddings, overrides
      {0x2066, 0x2069},  // isolates
      {0xFEFF, 0xFEFF},  // zero-width no-break space
  };
  for (const auto& range : listed) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(range.first));
    for (char32_t cp = range.first; cp <= range.last; ++cp)
      EXPECT_TRUE(is_invisible_format_character(cp));
    EXPECT_FALSE(is_invisible_format_character(range.first - 1));
    EXPECT_FALSE(is_invisible_format_character(range.last + 1));
  }
  for (const char32_t other :
       {U'\0', U'\x1B', U'A', U'\u00AD', U'\u202F', U'\uFFFD', U'\U0001F600'})
    EXPECT_FALSE(is_invisible_format_character(other));
}

}  // namespace
}  // namespace quendrix::text
