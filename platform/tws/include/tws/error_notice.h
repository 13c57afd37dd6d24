#pragma once

#include <cstdint>
#include <string>

namespace quendrix::tws {

// The error message: a notice for a request id, an order id, or -1 for the
// session as a whole (farm status, connectivity).
struct ErrorNotice {
  std::int32_t id = -1;
  std::int32_t code = 0;
  std::string message;
  std::string advanced_order_reject_json;

  friend bool operator==(const ErrorNotice&, const ErrorNotice&) = default;
};

// Codes that inform without failing anything (farm status, warnings).
bool is_informational_code(std::int32_t code);

}  // namespace quendrix::tws
