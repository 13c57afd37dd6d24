#include "tws/error_notice.h"

namespace quendrix::tws {

bool is_informational_code(std::int32_t code) {
  // 2100-2199 are warnings and farm-status notices; 10167 and 10197 say data
  // comes delayed or from a competing session, neither fails a request.
  return (code >= 2100 && code < 2200) || code == 10167 || code == 10197;
}

}  // namespace quendrix::tws
