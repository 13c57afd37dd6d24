#pragma once

#include <string_view>

#include "core_error.h"

namespace quendrix::dxtrade {

// The login sends the password to `base`: a Config error when that would
// cross the network in the clear, that is plain http to a host other than
// this machine (127.0.0.0/8, ::1, localhost).
Result<void> check_base_address(std::string_view base);

}  // namespace quendrix::dxtrade
