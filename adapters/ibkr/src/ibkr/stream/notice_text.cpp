/*
 * Formats a TWS notice as its code and text, cut to the first kNoticeTextChars characters, with
 * line breaks turned into spaces.
 */
#include "ibkr/stream/notice_text.h"

#include <fmt/format.h>

#include "text/utf8.h"
#include "text/visible_text.h"

namespace quendrix::ibkr {

std::string notice_words(const tws::ErrorNotice& notice) {
  const std::string_view kept = text::utf8_first_chars(notice.message, kNoticeTextChars);
  const bool cut = kept.size() < notice.message.size();
  return fmt::format("{} {}{}", notice.code, text::line_breaks_as_spaces(kept),
                     cut ? "\u2026" : "");
}

}  // namespace quendrix::ibkr
