#pragma once

#include <string>
#include <string_view>

namespace quendrix::text {

// A-Z turned into a-z; every other byte as it is (protocol names, hosts).
std::string ascii_lower(std::string_view text);

// Equal but for the case of A-Z / a-z.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace quendrix::text
