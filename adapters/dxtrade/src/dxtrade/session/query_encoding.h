#pragma once

#include <string>
#include <string_view>

namespace quendrix::dxtrade {

// A text as a URL query value: every byte outside A-Z a-z 0-9 - . _ ~
// becomes '%' and two upper-case hex digits.
std::string percent_encode(std::string_view value);

}  // namespace quendrix::dxtrade
