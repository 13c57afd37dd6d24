#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core_error.h"
#include "json/json_value.h"
#include "json/record_reader.h"
#include "records/order.h"

namespace quendrix {

template <>
const RecordDef<Order>& record_def<Order>();
template <>
const RecordDef<OrderLeg>& record_def<OrderLeg>();

// Reads every element as an Order, in order; the first failing element fails
// the whole list. The elements are consumed.
Result<std::vector<Order>> orders_from_json(JsonValue::array_t elements);
// The same for a whole body, which must be an array ("a sequence").
Result<std::vector<Order>> orders_from_json(JsonValue body);

// null: absent legs; an array: the legs; anything else fails ("a sequence").
Result<std::optional<std::vector<OrderLeg>>> order_legs_from_json(JsonValue value);

// Compact JSON of one order: keys `account` to `timeInForce` in order, always
// all of them, absent and non-finite values as null. Never fails.
std::string order_to_json(const Order& order);

}  // namespace quendrix
