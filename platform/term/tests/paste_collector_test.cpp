/*
 * Tests PasteCollector, which gathers bytes fed in chunks as paste text up to the ESC [ 201 ~ end
 * marker. feed returns how many bytes of each chunk belong to the paste, so anything after the
 * marker is left for key decoding. CR LF, CR and LF each become one LF, and ill-formed UTF-8
 * becomes U+FFFD. Text beyond kMaxPasteBytes is read but not kept.
 */
#include "term/paste_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/key_decoder.h"

namespace quendrix::term {
namespace {

TEST(PasteCollector, TextUpToTheEndMarkerInAnyChunking) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string text;
    std::size_t taken_of_last;  // bytes of the last chunk that belong to the paste
    bool ended;
  };
  // For example, "a\r\nb\rc\nd" is 8 bytes and the marker is 6 more, so 14 bytes are taken.
  const std::vector<Case> cases = {
      {"one chunk, keys behind the marker", {"ab\x1b[201~q"}, "ab", 8, true},
      {"marker split over chunks", {"ab\x1b[2", "01~xy"}, "ab", 3, true},
      {"line breaks", {"a\r\nb\rc\nd\x1b[201~"}, "a\nb\nc\nd", 14, true},
      {"CR LF split over chunks", {"a\r", "\nb\x1b[201~"}, "a\nb", 8, true},
      {"an ESC that starts no marker is text", {"\x1b\x1b[20x\x1b[201~"}, "\x1b\x1b[20x", 12, true},
      {"no end marker yet", {"abc\x1b[20"}, "abc", 7, false},
      {"ill-formed UTF-8", {"a\xFF\xC3\xA9\x1b[201~"}, "a\xEF\xBF\xBD\xC3\xA9", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteCollector paste;
    std::size_t taken = 0;
    // Only the count for the last chunk is kept; in the split case "01~xy" gives 3, the end of the
    // marker, leaving "xy".
    for (const std::string& chunk : c.chunks) taken = paste.feed(chunk);
    EXPECT_EQ(taken, c.taken_of_last);
    EXPECT_EQ(paste.ended(), c.ended);
    EXPECT_EQ(paste.finish().text, c.text);
  }
}

TEST(PasteCollector, TextBeyondTheCapIsReadAndDropped) {
  PasteCollector paste;
  const std::string big(kMaxPasteBytes + 10, 'x');
  // The chunk runs 10 bytes past the cap and is still taken whole, as are the "yy" after it, so
  // exactly kMaxPasteBytes x's remain.
  EXPECT_EQ(paste.feed(big), big.size());
  EXPECT_EQ(paste.feed("yy\x1b[201~"), 8u);
  EXPECT_TRUE(paste.ended());
  EXPECT_EQ(paste.finish().text, std::string(kMaxPasteBytes, 'x'));
}

}  // namespace
}  // namespace quendrix::term
