#include "text/format_characters.h"

#include <string>

#include <gtest/gtest.h>

#include "text/utf8.h"
#include "text/visible_text.h"

namespace quendrix::text {
namespace {

// Each code point alone between two letters of a line, and how the line
// shows it: by its code when it is invisible, as it is otherwise.
TEST(InvisibleFormatCharacter, IsShownByItsCodeInALineAndNothingBesideItIs) {
  const struct {
    char32_t code_point;
    const char* shown;  // nullptr: stays as it is
  } cases[] = {
      {0x00AC, nullptr},         // not sign, before the soft hyphen
      {0x00AD, "\\u00AD"},       // soft hyphen
      {0x0300, nullptr},         // a combining mark draws on its base
      {0x034F, "\\u034F"},       // combining grapheme joiner
      {0x061C, "\\u061C"},       // Arabic letter mark
      {0x115F, "\\u115F"},       // Hangul filler
      {0x180A, nullptr},         // Mongolian nirugu
      {0x180E, "\\u180E"},       // Mongolian vowel separator
      {0x200A, nullptr},         // hair space
      {0x200B, "\\u200B"},       // zero-width space
      {0x200F, "\\u200F"},       // right-to-left mark
      {0x202E, "\\u202E"},       // right-to-left override
      {0x202F, nullptr},         // narrow no-break space
      {0x205F, nullptr},         // medium mathematical space
      {0x2060, "\\u2060"},       // word joiner
      {0x2062, "\\u2062"},       // invisible times
      {0x2064, "\\u2064"},       // invisible plus
      {0x2065, "\\u2065"},       // unassigned, ignorable
      {0x2066, "\\u2066"},       // left-to-right isolate
      {0x206A, "\\u206A"},       // inhibit symmetric swapping
      {0x206F, "\\u206F"},       // nominal digit shapes
      {0x2070, nullptr},         // superscript zero
      {0x3164, "\\u3164"},       // Hangul filler
      {0xFE00, "\\uFE00"},       // variation selector 1
      {0xFE0F, "\\uFE0F"},       // variation selector 16
      {0xFE10, nullptr},         // presentation form for vertical comma
      {0xFEFF, "\\uFEFF"},       // zero-width no-break space
      {0xFFFD, nullptr},         // the replacement character itself
      {0x1D173, "\\U0001D173"},  // musical symbol begin beam
      {0xDFFFF, nullptr},        // last of the plane before the tags
      {0xE0000, "\\U000E0000"},  // unassigned, ignorable
      {0xE0001, "\\U000E0001"},  // language tag
      {0xE0020, "\\U000E0020"},  // tag space
      {0xE007F, "\\U000E007F"},  // cancel tag
      {0xE0100, "\\U000E0100"},  // variation selector 17
      {0xE0FFF, "\\U000E0FFF"},  // last ignorable
      {0xE1000, nullptr},        // first after them
      {U'é', nullptr},           // an ordinary letter
      {U'\U0001F600', nullptr},  // an emoji
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(c.code_point));
    std::string line = "a";
    append_utf8(line, c.code_point);
    line += "b";
    EXPECT_EQ(is_invisible_format_character(c.code_point), c.shown != nullptr);
    EXPECT_EQ(visible_line(line), c.shown ? std::string("a") + c.shown + "b" : line);
  }
}

}  // namespace
}  // namespace quendrix::text
