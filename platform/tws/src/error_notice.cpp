#include "tws/error_notice.h"

#include <algorithm>
#include <array>

namespace quendrix::tws {

bool is_informational_code(std::int32_t code) {
  // 2100-2199 are warnings and farm-status notices; 10167 and 10197 say data
  // comes delayed or from a competing session, neither fails a request.
  return (code >= 2100 && code < 2200) || code == 10167 || code == 10197;
}

bool is_connection_notice(std::int32_t code) {
  return is_link_notice(code) || code == 1300 || (code >= 2100 && code < 2200);
}

bool is_link_notice(std::int32_t code) {
  return code == kLinkLostCode || code == kLinkRestoredDataLostCode || code == kLinkRestoredCode;
}

bool is_order_rejection_code(std::int32_t code) {
  // 103 duplicate id, 109 price outside the percentage band (not
  // transmitted), 110 price off the tick, 111 time in force unfit for the
  // type, 133 submit failed, 154 halted, 200 no such contract, 201 rejected,
  // 203 not allowed for the account, 321 failed validation, 460 no trading
  // permissions, 10268-10270 an order attribute this TWS no longer takes.
  constexpr std::array<std::int32_t, 14> kCodes = {103, 109, 110, 111, 133,   154,   200,
                                                   201, 203, 321, 460, 10268, 10269, 10270};
  return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

}  // namespace quendrix::tws
