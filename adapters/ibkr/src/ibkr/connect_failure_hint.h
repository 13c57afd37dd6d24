#pragma once

#include <string_view>

namespace quendrix::ibkr {

// The hint that follows a connect failure's text, chosen by what it says.
std::string_view connect_failure_hint(std::string_view error_text);

}  // namespace quendrix::ibkr
