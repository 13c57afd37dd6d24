#pragma once

#include <string>
#include <variant>
#include <vector>

#include "records/order.h"

namespace quendrix {

// Orders to write, copies owned by the message, with the account they belong
// to (possibly empty).
struct OrderLogBatch {
  std::string account;
  std::vector<Order> orders;
};

struct OrderLogShutdown {};

using OrderLogMessage = std::variant<OrderLogBatch, OrderLogShutdown>;

}  // namespace quendrix
