/*
 * Renders a TWS error as display text, prefixing server errors with their code.
 */
#include "tws/tws_error.h"

#include <fmt/format.h>

namespace quendrix::tws {

std::string TwsError::text() const {
  if (kind == TwsErrorKind::Server) return fmt::format("TWS error {}: {}", code, message);
  return message;
}

}  // namespace quendrix::tws
