#include "ibkr/stream/notice_text.h"

#include <fmt/format.h>

#include "text/visible_text.h"

namespace quendrix::ibkr {

std::string notice_words(const tws::ErrorNotice& notice) {
  return fmt::format("{} {}", notice.code, text::line_breaks_as_spaces(notice.message));
}

}  // namespace quendrix::ibkr
