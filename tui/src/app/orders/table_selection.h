#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/orders/order_map.h"
#include "app/orders/position_identity.h"
#include "records/order.h"
#include "records/position.h"

namespace quendrix {

// The order the trader chose in the orders table, named by its key in the
// order map: it stays chosen however pushes re-sort the rows, and its row is
// worked out from the key whenever it is needed.
struct OrderSelection {
  std::optional<std::string> key{};
  // The map's generation when chosen: the orders of an emptied map are gone,
  // even when an order of the same key comes again.
  std::uint64_t generation = 0;
  // The first row shown; drawing keeps the chosen row in view.
  std::size_t offset = 0;

  friend bool operator==(const OrderSelection&, const OrderSelection&) = default;
};

// The position the trader chose in the positions table, by its identity.
struct PositionSelection {
  std::optional<PositionIdentity> identity{};
  // The first row shown; drawing keeps the chosen row in view.
  std::size_t offset = 0;
  // Where the position was last found, looked at first: while the list keeps
  // its order, finding the position costs one comparison.
  mutable std::size_t last_row = 0;

  friend bool operator==(const PositionSelection& a, const PositionSelection& b) {
    return a.identity == b.identity && a.offset == b.offset;
  }
};

// The chosen order, or null: nothing chosen, or the order is gone.
const Order* selected_order(const OrderSelection& selection, const OrderMap& orders);
std::optional<std::size_t> selected_row(const OrderSelection& selection, const OrderMap& orders);
// Chooses the order on `row`; none for no row or a row past the end.
void select_row(OrderSelection& selection, const OrderMap& orders, std::optional<std::size_t> row);

const Position* selected_position(const PositionSelection& selection,
                                  std::span<const Position> positions);
std::optional<std::size_t> selected_row(const PositionSelection& selection,
                                        std::span<const Position> positions);
void select_row(PositionSelection& selection, std::span<const Position> positions,
                std::optional<std::size_t> row);

// A selection whose row has left its list becomes none, never a neighbour,
// and stays none when a row of the same identity comes back.
void drop_if_gone(OrderSelection& selection, const OrderMap& orders);
void drop_if_gone(PositionSelection& selection, std::span<const Position> positions);

}  // namespace quendrix
