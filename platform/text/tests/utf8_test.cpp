/*
 * Tests the UTF-8 helpers on byte tables: validity and lossy repair of ill-formed input, encoding
 * at each length boundary and for unencodable values, and counting and cutting by character, where
 * a stray byte counts as one.
 */
#include "text/utf8.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace quendrix::text {
namespace {

// One input, whether it is well-formed, and what to_utf8_lossy makes of it.
struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string lossy;
};

TEST(Utf8, ValidationAndReplacement) {
  // C0 leads nothing, so the overlong pair gives two replacements. In the surrogate, A0 is over
  // ED's 9F limit, so each of its three bytes is replaced. The cut "\xE2\x86" is one valid prefix
  // and gives one. In F4 90, 90 is over 8F, so that case gives four.
  const Utf8Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xE2\x86\x92 arrow", true, "\xE2\x86\x92 arrow"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFFz", false, "a\xEF\xBF\xBDz"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x86", false, "\xEF\xBF\xBD"},                              // cut short
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

// Covers both sides of each length boundary and the values that cannot be encoded.
TEST(Utf8, AppendsCodePoints) {
  const struct {
    char32_t code_point;
    std::string bytes;
  } cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      // never ill-formed output
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out = "a";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "a" + c.bytes) << static_cast<std::uint32_t>(c.code_point);
    // Whatever goes in, the output must itself pass validation.
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

// A cut past the end keeps everything. "\xE2\x86" counts as two characters because each bad byte
// is one step, and cutting at one keeps only E2.
TEST(Utf8, CountsAndCutsByCharacter) {
  const struct {
    std::string bytes;
    std::size_t count;
    std::size_t cut_at;
    std::string cut;
  } cases[] = {
      {"", 0, 3, ""},
      {"abc", 3, 5, "abc"},
      {"\xC3\xA9t\xC3\xA9", 3, 2, "\xC3\xA9t"},
      {"\xF0\x9F\x98\x80x", 2, 1, "\xF0\x9F\x98\x80"},
      {"a\xFF\xFEz", 4, 2, "a\xFF"},  // stray bytes count one each
      {"\xE2\x86", 2, 1, "\xE2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_char_count(c.bytes), c.count) << c.bytes;
    EXPECT_EQ(utf8_first_chars(c.bytes, c.cut_at), c.cut) << c.bytes;
  }
}

}  // namespace
}  // namespace quendrix::text
