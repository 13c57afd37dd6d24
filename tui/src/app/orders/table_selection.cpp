/*
 * Keeps table selections by what the rows are rather than where they are. An order is held by its
 * map key and the map's generation, and a position by its identity plus a cached row. select_row
 * records a choice, selected_row and selected_order resolve it against the current rows, and
 * drop_if_gone clears one that no longer resolves.
 */
#include "app/orders/table_selection.h"

#include "records/order_key.h"

namespace quendrix {

const Order* selected_order(const OrderSelection& selection, const OrderMap& orders) {
  // A key chosen in an earlier generation resolves to nothing, even if an order with the same key
  // is back.
  if (!selection.key || selection.generation != orders.generation()) return nullptr;
  return orders.find(*selection.key);
}

std::optional<std::size_t> selected_row(const OrderSelection& selection, const OrderMap& orders) {
  if (!selection.key || selection.generation != orders.generation()) return std::nullopt;
  return orders.row_of(*selection.key);
}

void select_row(OrderSelection& selection, const OrderMap& orders, std::optional<std::size_t> row) {
  selection.key.reset();
  if (!row || *row >= orders.size()) return;
  // Every order the map holds has a key.
  if (const auto key = order_key(orders.row(*row))) selection.key = std::string(*key);
  selection.generation = orders.generation();
}

std::optional<std::size_t> selected_row(const PositionSelection& selection,
                                        std::span<const Position> positions) {
  if (!selection.identity) return std::nullopt;
  const PositionIdentity& identity = *selection.identity;
  // Looking at the cached row first costs one comparison while the list keeps its order.
  if (selection.last_row < positions.size() &&
      has_identity(positions[selection.last_row], identity)) {
    return selection.last_row;
  }
  for (std::size_t row = 0; row < positions.size(); ++row) {
    if (has_identity(positions[row], identity)) {
      // last_row is mutable, so a const selection still caches where the position moved to.
      selection.last_row = row;
      return row;
    }
  }
  return std::nullopt;
}

const Position* selected_position(const PositionSelection& selection,
                                  std::span<const Position> positions) {
  const std::optional<std::size_t> row = selected_row(selection, positions);
  return row ? &positions[*row] : nullptr;
}

void select_row(PositionSelection& selection, std::span<const Position> positions,
                std::optional<std::size_t> row) {
  // Cleared first, so a missing or out-of-range row leaves nothing chosen.
  selection.identity.reset();
  if (!row || *row >= positions.size()) return;
  selection.identity = position_identity(positions[*row]);
  selection.last_row = *row;
}

void drop_if_gone(OrderSelection& selection, const OrderMap& orders) {
  if (selection.key && !selected_order(selection, orders)) selection.key.reset();
}

void drop_if_gone(PositionSelection& selection, std::span<const Position> positions) {
  if (selection.identity && !selected_row(selection, positions)) selection.identity.reset();
}

}  // namespace quendrix
