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

// Notices about TWS's own links: to IB's servers lost (1100) or restored
// (1101, 1102), its API port reset (1300), and the farm notices of the 2100
// range. They say nothing about a request, whatever id they carry.
bool is_connection_notice(std::int32_t code);

// TWS's own link to IB's servers: lost (1100), or back, with the data of
// the time between lost (1101) or kept (1102).
inline constexpr std::int32_t kLinkLostCode = 1100;
inline constexpr std::int32_t kLinkRestoredDataLostCode = 1101;
inline constexpr std::int32_t kLinkRestoredCode = 1102;
bool is_link_notice(std::int32_t code);

// Codes with which TWS refuses a new order outright (for its order id, in
// place of an openOrder): "Order rejected - reason: ...", a failed
// validation, an unknown or barred contract, a price or time in force it
// will not take. Warnings and held orders (399, 404) and the refusals of a
// cancel are not among them.
bool is_order_rejection_code(std::int32_t code);

}  // namespace quendrix::tws
