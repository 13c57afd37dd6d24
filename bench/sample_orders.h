#pragma once

// Orders and positions as a day of trading leaves them: every field the
// screen shows or sorts by, fifty symbols, a third opening fills, a third
// closing fills and the rest working.

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <vector>

#include "records/order.h"
#include "records/position.h"

namespace quendrix::bench {

inline std::string symbol_of(std::size_t i) { return fmt::format("SYM{}", i % 50); }

// Seconds after 09:30 as an ISO-8601 text; later seconds sort later.
inline std::string session_time(std::size_t second) {
  const std::size_t s = 9 * 3600 + 30 * 60 + second;
  return fmt::format("2026-12-{:02}T{:02}:{:02}:{:02}Z", 15 + s / 86400 % 10, s / 3600 % 24,
                     s / 60 % 60, s % 60);
}

inline Order sample_order(std::size_t i) {
  const bool filled = i % 3 != 2;
  const std::string symbol = symbol_of(i);
  Order order;
  order.account = "ACC-1";
  order.orderId = fmt::format("{}", 4'000'000 + i);
  order.orderChainId = fmt::format("{}", 9'000'000 + i);
  order.version = 2;
  order.type = i % 5 == 0 ? "MARKET" : "LIMIT";
  order.instrument = symbol;
  order.status = filled ? "FILLED" : "WORKING";
  order.side = i % 2 ? "BUY" : "SELL";
  order.tif = "DAY";
  order.legs = std::vector<OrderLeg>{OrderLeg{
      .instrument = symbol, .positionEffect = i % 3 == 0 ? "OPENING" : "CLOSING", .quantity = 10}};
  order.issueTime = session_time(i);
  order.transactionTime = session_time(i + 1);
  order.quantity = i % 2 ? 10 : -10;
  order.limitPrice = 100.5 + static_cast<double>(i % 13);
  if (filled) {
    order.filledQuantity = 10;
    order.averagePrice = 100.0 + static_cast<double>(i % 11);
  }
  order.remainingQuantity = filled ? 0 : 10;
  return order;
}

inline std::vector<Order> sample_orders(std::size_t count) {
  std::vector<Order> orders;
  orders.reserve(count);
  for (std::size_t i = 0; i < count; ++i) orders.push_back(sample_order(i));
  return orders;
}

inline std::vector<Position> sample_positions(std::size_t count) {
  std::vector<Position> positions;
  positions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    positions.push_back(Position{.quantity = static_cast<double>(i % 7) - 3,
                                 .cost = 100.0 + static_cast<double>(i),
                                 .costBasis = 99.5 + static_cast<double>(i),
                                 .symbol = symbol_of(i)});
  }
  return positions;
}

}  // namespace quendrix::bench
