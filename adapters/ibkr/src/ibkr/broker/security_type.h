#pragma once

#include <string>
#include <string_view>

namespace quendrix::ibkr {

// The display name of a TWS security type code ("STK" -> "Stock"); an
// unknown code gives Other("CODE") with quotes and backslashes escaped.
std::string security_type_name(std::string_view code);

// The security type as a refusal names it: "FUT" -> "a future", "OPT" ->
// "an option"; an unknown code gives "a CODE contract".
std::string security_type_phrase(std::string_view code);

}  // namespace quendrix::ibkr
