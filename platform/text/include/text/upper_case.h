#pragma once

#include <string>
#include <string_view>

namespace quendrix::text {

// Full Unicode upper-casing, independent of the process locale ("ß" gives
// "SS"). Ill-formed bytes are kept as they are.
std::string to_upper_full(std::string_view utf8);

}  // namespace quendrix::text
