#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrix::dxtrade {

// The bytes in base64, standard ("+/") and URL-safe ("-_") alphabets, each
// with and without its '=' padding, without repeats: how a page or a Basic
// authorization header echoes them.
std::vector<std::string> base64_forms(std::string_view bytes);

}  // namespace quendrix::dxtrade
