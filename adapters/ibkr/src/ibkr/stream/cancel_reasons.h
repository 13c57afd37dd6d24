#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace quendrix::ibkr {

// TWS's reasons for cancelling orders, by order id, for the newest
// `capacity` orders: what is kept does not grow with the orders a session
// has seen, and each reason is already cut short (notice_words).
class CancelReasons {
 public:
  static constexpr std::size_t kDefaultCapacity = 256;
  explicit CancelReasons(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  void put(std::int32_t order_id, std::string reason);
  // The reason kept for the order, if any.
  const std::string* find(std::int32_t order_id) const;
  // The bytes of the reasons kept.
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t capacity_;
  std::unordered_map<std::int32_t, std::string> reasons_;
  // Order ids oldest first, each once.
  std::deque<std::int32_t> arrival_;
  std::size_t bytes_ = 0;
};

}  // namespace quendrix::ibkr
