/*
 * Checks the dialog's UTF-8 text helpers: full upper-casing, where one character can grow into
 * several, and deleting the last character.
 */
#include "app/dialogs/text_input.h"

#include <gtest/gtest.h>

namespace quendrix {
namespace {

TEST(TextInput, FullUpperCasing) {
  const struct {
    // A byte that forms no valid sequence passes through unchanged.
    std::string text, upper;
  } cases[] = {
      {"brk.b", "BRK.B"},    {"stra\u00dfe", "STRASSE"},
      {"\u0149", "\u02bcN"}, {"\u03b1\u00e9\u0444", "\u0391\u00c9\u0424"},
      {"\ufb01x", "FIX"},    {"a\xff", "A\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper_full(c.text), c.upper) << c.text;
}

TEST(TextInput, RemoveLastCharTakesAWholeSequence) {
  const struct {
    std::string text, left;
  } cases[] = {
      {"ab", "a"},    {"a\u00e9", "a"},     {"a\U0001F600", "a"},
      {"a\xff", "a"}, {"\x80\x80", "\x80"}, {"", ""},
  };
  // Each case is copied because remove_last_char edits in place; stray bytes go one at a time, and
  // an empty string stays empty.
  for (auto c : cases) {
    remove_last_char(c.text);
    EXPECT_EQ(c.text, c.left);
  }
}

}  // namespace
}  // namespace quendrix
