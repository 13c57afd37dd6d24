#pragma once

#include <cstddef>
#include <string>

#include "tws/error_notice.h"

namespace quendrix::ibkr {

// The most characters of a notice's text that are kept: TWS's own run to a
// few hundred at most, and a longer one must not fill memory where it is
// kept (an order's reason, the held standard-error lines).
inline constexpr std::size_t kNoticeTextChars = 300;

// "{code} {text}" of a notice, on one line: TWS breaks some texts (order
// warnings) over several lines; each break becomes one space. A text past
// kNoticeTextChars is cut there and ends with "…". Other control
// characters are left to whoever writes the words out.
std::string notice_words(const tws::ErrorNotice& notice);

}  // namespace quendrix::ibkr
