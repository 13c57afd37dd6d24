#include "app/orders/realized_pnl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quendrix {
namespace {

// What the orders table shows in its P&L column, computed from scratch.
std::map<std::string, double> fresh(const OrderMap& map) {
  std::vector<const Order*> rows;
  for (std::size_t row = 0; row < map.size(); ++row) rows.push_back(&map.row(row));
  std::map<std::string, double> out;
  for (const auto& [key, value] : closing_order_pnl(rows)) out.emplace(key, value);
  return out;
}

std::map<std::string, double> kept(const OrderMap& map, const RealizedPnl& pnl) {
  std::map<std::string, double> out;
  for (std::size_t entry = 0; entry < map.size(); ++entry) {
    if (const auto value = pnl.of(entry)) out.emplace(*order_key(map.entries()[entry]), *value);
  }
  return out;
}

// Orders that open, close, fill, change instrument, status and time, one at a
// time and in lists, with the map emptied in between: the kept figures always
// equal a computation from scratch.
TEST(RealizedPnl, KeptFiguresMatchAFreshComputationWhateverChanges) {
  const char* instruments[] = {"X", "Y", "Z", ""};
  const char* statuses[] = {"FILLED", "CANCELLED", "WORKING"};
  const char* effects[] = {"OPENING", "CLOSING", "OPENING", "CLOSING", "NONE"};
  std::uint32_t seed = 11;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  auto random_order = [&] {
    Order o;
    o.orderId = std::to_string(next(60));
    o.instrument = instruments[next(4)];
    o.status = statuses[next(3)];
    o.side = next(2) ? "BUY" : "SELL";
    o.legs = std::vector<OrderLeg>{OrderLeg{.positionEffect = effects[next(5)]}};
    o.transactionTime = "2024-01-01T10:00:0" + std::to_string(next(6)) + "Z";
    if (next(8) != 0) o.averagePrice = 90.0 + next(20);
    if (next(8) != 0) o.filledQuantity = static_cast<double>(next(7)) - 1;
    return o;
  };
  OrderMap map;
  RealizedPnl pnl;
  for (int step = 0; step < 500; ++step) {
    if (step == 300) map.clear();
    if (next(5) != 0) {
      map.merge(random_order());
    } else {
      std::vector<Order> list(next(2) ? next(5) : 70 + next(20));
      for (Order& order : list) order = random_order();
      map.merge_all(list);
    }
    if (next(3) == 0) continue;  // frames are not drawn after every change
    pnl.update(map);
    ASSERT_EQ(kept(map, pnl), fresh(map)) << "step " << step;
  }
}

}  // namespace
}  // namespace quendrix
