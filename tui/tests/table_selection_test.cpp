/*
 * Checks that a chosen order or position row keeps naming the same record while its list changes.
 * An order selection keeps the chosen order's key and finds its row again in the map's
 * newest-first order. A position selection keeps an identity taken from the record and finds that.
 * Each test chooses a row, changes the list, then reads the row and the record, and calls
 * drop_if_gone, which must clear the selection exactly when no row is found.
 */
#include "app/orders/table_selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "record_builders.h"

namespace quendrix {
namespace {

using testing::order;
using testing::position;
using testing::position_of;

// Orders 1001 GBPUSD, 1002 US30, 1003 XAUUSD (newest first: 1003, 1002,
// 1001) with 1002 chosen, then one change of the map: the selection names
// 1002 wherever the change puts it, and nothing once the map let it go.
TEST(OrderSelection, FollowsItsOrderThroughEveryChangeOfTheMap) {
  // Each row is where 1002 should stand after the change, newest first: an order at t4 lands in
  // front and moves it from 1 to 2, one at t0 lands behind it, and a fill at t5 makes the filled
  // order the newest.
  const struct {
    const char* name;
    std::function<void(OrderMap&)> change;
    std::optional<std::size_t> row;
  } cases[] = {
      {"nothing", [](OrderMap&) {}, 1},
      {"a new order with a newer time",
       [](OrderMap& map) { map.merge(order("1004", "t4", "EURUSD")); }, 2},
      {"a new order with an older time",
       [](OrderMap& map) { map.merge(order("1000", "t0", "EURUSD")); }, 1},
      {"a fill of 1002 itself",
       [](OrderMap& map) { map.merge(order("1002", "t5", "US30", "FILLED")); }, 0},
      {"a fill of 1001", [](OrderMap& map) { map.merge(order("1001", "t5", "GBPUSD", "FILLED")); },
       2},
      {"the map emptied", [](OrderMap& map) { map.clear(); }, std::nullopt},
      {"the map emptied and 1002 again",
       [](OrderMap& map) {
         map.clear();
         // The same id merged again after a clear does not bring the selection back, since the
         // expected row is none.
         map.merge(order("1002", "t2", "US30"));
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderMap map;
    map.merge(order("1001", "t1", "GBPUSD"));
    map.merge(order("1002", "t2", "US30"));
    map.merge(order("1003", "t3", "XAUUSD"));
    OrderSelection selection;
    // Row 1 of 1003, 1002, 1001 is 1002, which the assertion confirms before any change.
    select_row(selection, map, 1);
    ASSERT_EQ(selection.key, "1002");

    c.change(map);

    EXPECT_EQ(selected_row(selection, map), c.row);
    const Order* selected = selected_order(selection, map);
    EXPECT_EQ(selected != nullptr ? selected->orderId : std::nullopt,
              c.row ? std::optional<std::string>("1002") : std::nullopt);
    // This runs after the reads, so the row and the order are checked against the selection as it
    // was left by the change.
    drop_if_gone(selection, map);
    EXPECT_EQ(selection.key.has_value(), c.row.has_value());
  }
}

TEST(OrderSelection, NoRowOrARowPastTheEndChoosesNothing) {
  OrderMap map;
  map.merge(order("1", "t1"));
  OrderSelection selection;
  for (const std::optional<std::size_t> row : {std::optional<std::size_t>{}, {1}, {7}}) {
    // Choosing row 0 first gives the selection a key, so each case shows that a missing or
    // too-large row clears an earlier choice.
    select_row(selection, map, 0);
    select_row(selection, map, row);
    EXPECT_EQ(selection.key, std::nullopt);
    EXPECT_EQ(selected_order(selection, map), nullptr);
  }
}

// EURUSD and XAUUSD, XAUUSD chosen, then the list pushed anew.
TEST(PositionSelection, FollowsItsPositionOrIsGone) {
  const Position eurusd = position_of({.uid = "U-E",
                                       .symbol = "EURUSD",
                                       .quantity = 10000,
                                       .instrument_id = "1",
                                       .position_code = "EURUSD"});
  const Position xauusd = position_of({.uid = "U-X",
                                       .symbol = "XAUUSD",
                                       .quantity = -2,
                                       .instrument_id = "2",
                                       .position_code = "XAUUSD"});
  // Same uid, symbol and key, and only the quantity changed, so it must still count as the chosen
  // position.
  Position xauusd_again = xauusd;
  xauusd_again.quantity = -4;
  const Position gbpusd = position_of(
      {.uid = "U-G", .symbol = "GBPUSD", .instrument_id = "3", .position_code = "GBPUSD"});
  const struct {
    const char* name;
    std::vector<Position> pushed;
    std::optional<std::size_t> row;
  } cases[] = {
      {"a position pushed in front", {gbpusd, eurusd, xauusd}, 2},
      {"reordered", {xauusd, eurusd}, 0},
      {"its quantity changed", {eurusd, xauusd_again}, 1},
      {"closed", {eurusd}, std::nullopt},
      {"closed, a new one in its place", {eurusd, gbpusd}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Position> positions = {eurusd, xauusd};
    PositionSelection selection;
    // Row 1 is XAUUSD.
    select_row(selection, positions, 1);

    // The whole vector is replaced, as a fresh push would do, so only the stored identity can find
    // the row again.
    positions = c.pushed;

    EXPECT_EQ(selected_row(selection, positions), c.row);
    drop_if_gone(selection, positions);
    EXPECT_EQ(selection.identity.has_value(), c.row.has_value());
  }
}

// A position is known by its key, else its uid, else its symbol: the less
// specific members never make two positions one.
TEST(PositionIdentity, TheMostSpecificMemberTellsPositionsApart) {
  const struct {
    const char* name;
    Position chosen;
    Position other;
    bool same;
  } cases[] = {
      {"same key, other uid and symbol",
       position_of({.uid = "U1", .symbol = "A", .instrument_id = "1", .position_code = "P"}),
       position_of({.uid = "U2", .symbol = "B", .instrument_id = "1", .position_code = "P"}), true},
      {"other position code, same uid and symbol",
       position_of({.uid = "U1", .symbol = "A", .instrument_id = "1", .position_code = "P1"}),
       position_of({.uid = "U1", .symbol = "A", .instrument_id = "1", .position_code = "P2"}),
       false},
      {"same uid, no key", position("A", "U1"), position("B", "U1"), true},
      {"same uid, one with a key", position("A", "U1"),
       position_of({.uid = "U1", .symbol = "A", .position_code = "P"}), false},
      {"other uid, same symbol", position("A", "U1"), position("A", "U2"), false},
      {"same symbol alone", position("A"), position("A"), true},
      {"same symbol, one with a uid", position("A"), position("A", "U1"), false},
      {"neither has anything", Position{}, Position{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_identity(c.other, position_identity(c.chosen)), c.same);
    // Every chosen position, even one with no members set, must match its own identity.
    EXPECT_TRUE(has_identity(c.chosen, position_identity(c.chosen)));
  }
}

}  // namespace
}  // namespace quendrix
