#include "config/system_error_text.h"

#include <system_error>

namespace quendrix {

// std::generic_category is thread-safe, unlike strerror.
std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number);
}

}  // namespace quendrix
