/*
 * Checks visible_line on whole lines. It turns breaks and tabs into spaces, shows C0, DEL, C1 and
 * invisible format characters by their code, replaces ill-formed bytes, and must give back its own
 * output unchanged. line_breaks_as_spaces is also checked: it only turns breaks and tabs into
 * spaces and leaves every other byte.
 */
#include "text/visible_text.h"

#include <string>

#include <gtest/gtest.h>

namespace quendrix::text {
namespace {

// ESC shows as "^[" and BEL as "^G", so a terminal prints a title or clear-screen sequence rather
// than acting on it.
TEST(VisibleLine, ShowsControlsAndKeepsOneLine) {
  const struct {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain text stays", "[ibkr] connected", "[ibkr] connected"},
      {"a title sequence and a screen clear are shown, not obeyed", "x\x1B]0;pwned\x07\x1B[2Jy",
       "x^[]0;pwned^G^[[2Jy"},
      {"line breaks and tabs are one space each", "a\nb\r\nc\rd\te\n\n", "a b c d e  "},
      {"other C0 controls and DEL", std::string("\0\x01\x08\x1F\x7F", 5), "^@^A^H^_^?"},
      {"C1 controls, the one-byte CSI and OSC among them",
       "a\xC2\x9B"
       "2J\xC2\x9D"
       "0;t\xC2\x80\xC2\x9F",
       "a\\x9B2J\\x9D0;t\\x80\\x9F"},
      {"ill-formed bytes become U+FFFD", "a\xFF\xC3z\xE2\x82", "a\uFFFD\uFFFDz\uFFFD"},
      {"a raw C1 byte is ill-formed, not a control",
       "a\x9B"
       "2J",
       "a\uFFFD2J"},
      {"bidi controls and zero-width characters are shown by their code",
       "U\u202E12-34\u202C \u2066x\u2069\u061C \u200B\u200F\uFEFF",
       "U\\u202E12-34\\u202C \\u2066x\\u2069\\u061C \\u200B\\u200F\\uFEFF"},
      {"line and paragraph separators are line breaks", "a\u2028b\u2029c\u2028", "a b c "},
      {"non-ASCII text stays", "Émile → 東京 \u00A0\u202F\u2010 \uFFFD",
       "Émile → 東京 \u00A0\u202F\u2010 \uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = visible_line(c.bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(visible_line(shown), shown) << "shown again, the line must not change";
  }
}

// Here nothing is repaired or escaped. CR LF is one break, but "\n\n\r" is three, so "a\n\n\rb"
// gets three spaces.
TEST(LineBreaksAsSpaces, TurnsOnlyBreaksAndTabsIntoSpaces) {
  const struct {
    const char* name;
    std::string bytes;
    std::string spaced;
  } cases[] = {
      {"a pretty-printed answer", "{\n  \"a\": 1\r\n}\t", "{   \"a\": 1 } "},
      {"each break is its own space", "a\n\n\rb", "a   b"},
      {"line and paragraph separators are breaks too", "a\u2028b\u2029c", "a b c"},
      {"other controls and bytes are left to the drawing", "a\x1B[2J\xFF\u202E\u200B",
       "a\x1B[2J\xFF\u202E\u200B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_breaks_as_spaces(c.bytes), c.spaced);
  }
}

}  // namespace
}  // namespace quendrix::text
