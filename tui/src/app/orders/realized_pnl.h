#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/orders/order_map.h"
#include "records/order.h"

namespace quendrix {

// Realized P&L of every finished closing order, by order key, matched first in
// first out against finished opening fills of the same instrument. Takes the
// rows newest first; the keys view into the given orders.
using PnlMap = std::unordered_map<std::string_view, double>;
PnlMap closing_order_pnl(std::span<const Order* const> rows);
PnlMap closing_order_pnl(const std::vector<Order>& rows);

// The realized P&L of an order map's entries, kept between frames. Matching
// never crosses instruments, so a change to the map recomputes only the
// instruments whose orders changed.
class RealizedPnl {
 public:
  // Brings the figures up to date with the map, taking its changed entries.
  void update(OrderMap& map);
  // The P&L of the map entry at `entry`, when it is a matched closing order.
  std::optional<double> of(std::size_t entry) const;

 private:
  // The finished opening and closing orders of one instrument.
  struct Book {
    std::vector<std::size_t> entries;
    bool stale = false;
  };

  void reset();
  void refile(const OrderMap& map, std::size_t entry);
  void mark_stale(Book& book);
  void recompute(const OrderMap& map, Book& book);

  std::uint64_t generation_ = 0;
  // Node-based: the books stay where they are while others are added.
  std::unordered_map<std::string, Book, TextHash, std::equal_to<>> books_;
  std::vector<Book*> filed_in_;  // per entry; null when the entry is in no book
  std::vector<std::optional<double>> pnl_;
  std::vector<Book*> stale_;
};

}  // namespace quendrix
