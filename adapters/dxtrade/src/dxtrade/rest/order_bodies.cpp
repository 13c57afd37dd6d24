/*
 * Builds the JSON request bodies for placing an order and for closing a position by appending text
 * directly, with members in a fixed order. append_member adds the separating comma unless the
 * object has only just opened, so every object must begin with '{' before its first member.
 * quantity_json takes the sign from the side, not from the quantity, and prints whole values as
 * integers.
 */
#include "dxtrade/rest/order_bodies.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "json/json_writer.h"
#include "text/decimal.h"

namespace quendrix::dxtrade {
namespace {

// A float that always shows a fraction or an exponent; null when not finite.
void append_float(std::string& out, double value) {
  // Non-finite values such as NaN or infinity make append_json_number fail, and the member is
  // written as null.
  if (!append_json_number(out, value)) out += "null";
}

void append_member(std::string& out, std::string_view key) {
  // out.back() needs a non-empty string; every caller starts its object with "{".
  if (out.back() != '{') out += ',';
  append_json_string(out, key);
  out += ':';
}

void append_text_member(std::string& out, std::string_view key, std::string_view value) {
  append_member(out, key);
  append_json_string(out, value);
}

std::string leg_json(const OrderTicket& ticket) {
  std::string leg = "{";
  if (ticket.instrument_id) {
    // instrumentId is sent only when the id parses as a 64-bit integer; for an id such as "abc"
    // the leg carries just positionEffect, ratioQuantity and symbol.
    if (const auto id = text::parse_int64(*ticket.instrument_id)) {
      append_member(leg, "instrumentId");
      leg += std::to_string(*id);
    }
  }
  append_text_member(leg, "positionEffect", ticket.position_effect.value_or("OPENING"));
  append_member(leg, "ratioQuantity");
  leg += '1';
  append_text_member(leg, "symbol", ticket.symbol);
  leg += '}';
  return leg;
}

// A limit price set on any other order type, such as MARKET, is left out of the body.
bool sends_limit_price(std::string_view order_type) {
  return order_type == "LIMIT" || order_type == "STOP_LIMIT";
}

}  // namespace

std::string quantity_json(double quantity, std::string_view side) {
  // The sign comes only from the side: quantity -3 with side BUY gives 3, and 2.5 with SELL gives
  // -2.5 through append_float.
  double signed_quantity = std::fabs(quantity);
  if (side == "SELL") signed_quantity = -signed_quantity;
  std::string out;
  // Zero is kept out of the integer path and goes through append_float. Values at or beyond ±2^63
  // are clamped because the cast would be undefined there, so 1e19 prints 9223372036854775807.
  if (quantity != 0.0 && signed_quantity == std::floor(signed_quantity)) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    std::int64_t whole = 0;
    if (signed_quantity >= kTwoTo63) {
      whole = std::numeric_limits<std::int64_t>::max();
    } else if (signed_quantity <= -kTwoTo63) {
      whole = std::numeric_limits<std::int64_t>::min();
    } else {
      whole = static_cast<std::int64_t>(signed_quantity);
    }
    return std::to_string(whole);
  }
  append_float(out, signed_quantity);
  return out;
}

std::string order_request_body(const OrderTicket& ticket, std::string_view account_id,
                               std::string_view request_id) {
  std::string body = "{";
  append_text_member(body, "accountId", account_id);
  append_member(body, "directExchange");
  body += "false";
  append_member(body, "legs");
  body += '[' + leg_json(ticket) + ']';
  if (ticket.limit_price && sends_limit_price(ticket.order_type)) {
    append_member(body, "limitPrice");
    append_float(body, *ticket.limit_price);
  }
  append_text_member(body, "orderSide", ticket.side);
  append_text_member(body, "orderType", ticket.order_type);
  append_member(body, "quantity");
  body += quantity_json(ticket.quantity, ticket.side);
  append_text_member(body, "requestId", request_id);
  append_text_member(body, "timeInForce", ticket.time_in_force);
  body += '}';
  return body;
}

std::string close_position_body(const std::optional<std::string>& account_id,
                                std::string_view position_code, std::string_view symbol,
                                std::string_view request_id) {
  std::string key = "{";
  // With no account id the positionKey holds only positionCode and symbol.
  if (account_id) append_text_member(key, "accountId", *account_id);
  append_text_member(key, "positionCode", position_code);
  append_text_member(key, "symbol", symbol);
  key += '}';
  std::string body = R"({"positionKey":)" + key;
  append_text_member(body, "requestId", request_id);
  body += '}';
  return body;
}

}  // namespace quendrix::dxtrade
