#include "tws/tws_error.h"

#include <fmt/format.h>

namespace quendrix::tws {

std::string TwsError::text() const {
  // A server error without a code already carries TWS's whole text.
  if (kind == TwsErrorKind::Server && code != 0)
    return fmt::format("TWS error {}: {}", code, message);
  return message;
}

}  // namespace quendrix::tws
