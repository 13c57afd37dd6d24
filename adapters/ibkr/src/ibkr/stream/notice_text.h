#pragma once

#include <string>

#include "tws/error_notice.h"

namespace quendrix::ibkr {

// "{code} {text}" of a notice, on one line: TWS breaks some texts (order
// warnings) over several lines; each break becomes one space. Other control
// characters are left to whoever writes the words out.
std::string notice_words(const tws::ErrorNotice& notice);

}  // namespace quendrix::ibkr
