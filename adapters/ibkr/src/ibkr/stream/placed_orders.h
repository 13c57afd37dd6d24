#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "tws/order.h"

namespace quendrix::ibkr {

// Orders placed on a TWS session long ago enough to be answered by now.
inline constexpr std::size_t kMostPlacedOrders = 256;

// The orders this session placed, as they were sent: TWS may refuse one with
// an error notice in place of any openOrder, and the order must still show.
// Keeps the newest `capacity`; safe to use from any thread.
class PlacedOrders {
 public:
  explicit PlacedOrders(std::size_t capacity = kMostPlacedOrders) : capacity_(capacity) {}

  void remember(tws::OpenOrder order);
  // The order placed under `order_id`, forgotten here; none when this
  // session did not place it or it has been pushed out.
  std::optional<tws::OpenOrder> take(std::int32_t order_id);
  // True while the order placed under `order_id` is remembered here.
  bool holds(std::int32_t order_id);

 private:
  std::deque<tws::OpenOrder>::iterator find(std::int32_t order_id);

  std::mutex mutex_;
  std::size_t capacity_;
  std::deque<tws::OpenOrder> orders_;
};

}  // namespace quendrix::ibkr
