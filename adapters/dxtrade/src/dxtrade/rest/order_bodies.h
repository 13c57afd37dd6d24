#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendrix::dxtrade {

// What place_order was given, lent for the call.
struct OrderTicket {
  std::string_view symbol{};
  std::string_view side{};
  std::string_view order_type{};
  double quantity = 0.0;
  std::optional<double> limit_price{};
  std::string_view time_in_force{};
  std::optional<std::string_view> position_effect{};
  std::optional<std::string_view> instrument_id{};
};

// The compact order request, keys in byte order: accountId, directExchange,
// legs, limitPrice (LIMIT and STOP_LIMIT with a price only), orderSide,
// orderType, quantity, requestId, timeInForce.
std::string order_request_body(const OrderTicket& ticket, std::string_view account_id,
                               std::string_view request_id);

// {"positionKey":{"accountId":..,"positionCode":..,"symbol":..},"requestId":..};
// accountId left out when no account is stored.
std::string close_position_body(const std::optional<std::string>& account_id,
                                std::string_view position_code, std::string_view symbol,
                                std::string_view request_id);

// The order's signed quantity as JSON: an integer when whole and non-zero
// (saturated at the 64-bit bounds), else a float (null when not finite).
std::string quantity_json(double quantity, std::string_view side);

}  // namespace quendrix::dxtrade
