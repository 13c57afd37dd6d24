#include "app/orders/order_map.h"

#include <gtest/gtest.h>

#include "app_harness.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quendrix {
namespace {

using testing::order_of;

TEST(OrderMap, KeysFollowChainIdThenOrderId) {
  const struct {
    Order order;
    std::optional<std::string> key;
  } cases[] = {
      {order_of({.id = "7", .chain = "C1"}), "C1"},
      {order_of({.id = "7", .chain = std::nullopt}), "7"},
      {order_of({.id = "7", .chain = ""}),
       std::nullopt},  // an empty chain id still wins over the order id
      {order_of({.id = "", .chain = std::nullopt}), std::nullopt},
      {order_of({.id = std::nullopt, .chain = std::nullopt}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto key = order_key(c.order);
    EXPECT_EQ(key ? std::optional<std::string>(std::string(*key)) : std::nullopt, c.key);
    OrderMap map;
    map.merge(c.order);
    EXPECT_EQ(map.size(), c.key ? 1u : 0u);
  }
}

TEST(OrderMap, LaterOrdersReplaceAndNothingIsRemoved) {
  OrderMap map;
  map.merge(order_of({.id = "1", .chain = std::nullopt, .status = "WORKING"}));
  map.merge(order_of({.id = "2", .chain = std::nullopt}));
  map.merge(order_of({.id = "1", .chain = std::nullopt, .status = "FILLED"}));
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.find("1")->status, "FILLED");
  // Insertion order is kept for equal time keys.
  EXPECT_EQ(map.entries()[0].orderId, "1");
  EXPECT_EQ(map.entries()[1].orderId, "2");
}

TEST(OrderMap, RowsAreNewestFirstByTimeText) {
  OrderMap map;
  map.merge(order_of(
      {.id = "a", .transaction_time = "2024-01-02T10:00:00Z", .issue_time = std::nullopt}));
  map.merge(order_of(
      {.id = "b", .transaction_time = "2024-01-02T09:59:59Z", .issue_time = std::nullopt}));
  map.merge(order_of(
      {.id = "c", .transaction_time = std::nullopt, .issue_time = "2024-01-03T00:00:00Z"}));
  map.merge(order_of(
      {.id = "d",
       .transaction_time = "",
       .issue_time = "2025-01-01T00:00:00Z"}));  // empty transaction time wins over issue time
  map.merge(order_of({.id = "e", .transaction_time = "2024", .issue_time = std::nullopt}));
  map.merge(order_of({.id = "f", .transaction_time = "2024-01-01", .issue_time = std::nullopt}));
  std::vector<std::string> ids;
  for (const Order& row : sorted_order_rows(map)) ids.push_back(*row.orderId);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b", "f", "e", "d"}));
}

// Orders without a time (IBKR's) come as they became known: the newest on
// top, where the trader sees the order just placed.
TEST(OrderMap, OrdersWithoutTimeAreListedLastKnownFirst) {
  OrderMap map;
  map.merge_all(std::vector<Order>{order_of({.id = "528"}), order_of({.id = "530"})});
  map.merge(order_of({.id = "531"}));
  map.merge(order_of({.id = "528", .status = "CANCELLED"}));
  map.merge(order_of({.id = "x", .transaction_time = "2024-01-01T10:00:00Z"}));
  std::vector<std::string> ids;
  for (const Order& row : sorted_order_rows(map)) ids.push_back(*row.orderId);
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "531", "530", "528"}));
}

// The rows as a fresh stable sort of the entries gives them, equal times
// the last inserted first.
std::vector<std::string> sorted_ids(const OrderMap& map) {
  std::vector<Order> rows(map.entries().rbegin(), map.entries().rend());
  std::stable_sort(rows.begin(), rows.end(), by_order_time_desc);
  std::vector<std::string> ids;
  for (const Order& row : rows) ids.push_back(*row.orderId);
  return ids;
}

std::vector<std::string> row_ids(const OrderMap& map) {
  std::vector<std::string> ids;
  for (std::size_t row = 0; row < map.size(); ++row) ids.push_back(*map.row(row).orderId);
  return ids;
}

// Single orders, small lists and a large list, new keys and changed ones,
// times with ties, absent and empty times, and an emptied map in between:
// the kept rows always equal a fresh sort.
TEST(OrderMap, KeptRowsMatchAFreshSortWhateverArrives) {
  const std::optional<std::string> times[] = {"2024-01-01T10:00:00Z", "2024-01-01T10:00:01Z",
                                              "2024-01-01T09:00:00Z", "", std::nullopt};
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  auto random_order = [&] {
    return order_of({.id = std::to_string(next(150)),
                     .transaction_time = times[next(5)],
                     .issue_time = times[next(5)]});
  };
  OrderMap map;
  for (int step = 0; step < 400; ++step) {
    if (step == 250) map.clear();
    const std::uint32_t kind = next(10);
    if (kind < 6) {
      map.merge(random_order());
    } else {
      std::vector<Order> list(kind < 9 ? next(8) : 100 + next(50));
      for (Order& order : list) order = random_order();
      map.merge_all(list);
    }
    ASSERT_EQ(row_ids(map), sorted_ids(map)) << "step " << step;
  }
}

TEST(OrderMap, DoneStatusesAreExactTexts) {
  const struct {
    std::optional<std::string> status;
    bool done;
  } cases[] = {{"FILLED", true},     {"CANCELED", true}, {"CANCELLED", true},   {"EXPIRED", true},
               {"Cancelled", false}, {"WORKING", false}, {std::nullopt, false}, {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(is_done_status(c.status), c.done) << c.status.value_or("<none>");
}

TEST(OrderMap, HistoryWindowIsTheLastDay) {
  EXPECT_EQ(epoch_millis_of(1'700'000'000, 123'900'000), 1'700'000'000'123);
  EXPECT_EQ(epoch_millis_of(-5, 0), 0);
  EXPECT_EQ(order_history_window_at(1'700'000'000'123),
            std::make_pair(std::int64_t{1'699'913'600'123}, std::int64_t{1'700'000'000'123}));
  const auto [from, to] = order_history_window();
  EXPECT_EQ(to - from, 86'400'000);
}

}  // namespace
}  // namespace quendrix
