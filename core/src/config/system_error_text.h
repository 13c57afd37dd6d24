#pragma once

#include <string>

namespace quendrix {

// The operating system's text for an errno value ("No such file or directory").
std::string system_error_text(int error_number);

}  // namespace quendrix
