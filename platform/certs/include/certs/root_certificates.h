#pragma once

#include <string_view>

namespace quendrix::certs {

// The public root certificates built into the program (PEM, the Mozilla set
// as Debian ships it), used instead of the system's store.
std::string_view builtin_root_certificates();

}  // namespace quendrix::certs
