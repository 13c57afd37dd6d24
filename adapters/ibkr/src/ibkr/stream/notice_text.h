#pragma once

#include <string>
#include <string_view>

#include "tws/error_notice.h"

namespace quendrix::ibkr {

// A TWS notice's text on one line: TWS breaks some (order warnings) over
// several; each run of control characters becomes one space.
std::string one_line(std::string_view text);

// "{code} {text}" of a notice, on one line.
std::string notice_words(const tws::ErrorNotice& notice);

}  // namespace quendrix::ibkr
