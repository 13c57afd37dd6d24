#include "tws/field_cursor.h"

#include <fmt/format.h>

namespace quendrix::tws {

std::size_t FieldCursor::count(std::string_view what) {
  const std::int32_t n = int32();
  if (!ok()) return 0;
  // The count field is already consumed; what is left bounds the groups.
  if (n < 0 || static_cast<std::size_t>(n) > reader_.remaining()) {
    error_ =
        TwsError{TwsErrorKind::Protocol, fmt::format("{} count {} is out of range", what, n), 0};
    return 0;
  }
  return static_cast<std::size_t>(n);
}

}  // namespace quendrix::tws
