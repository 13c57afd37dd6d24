#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "tws/tws_error.h"

namespace quendrix::tws::detail {

// Request ids start here, far above the order ids TWS usually hands out.
inline constexpr std::int32_t kFirstRequestId = 1'000'000'000;

// The two kinds of id one session hands out. TWS's error notices carry an
// order id or a request id in the same field, so no number is ever both:
// each counter steps over the whole span the other has used so far. Order
// ids grow upward from nextValidId, as TWS requires, so they reach request
// ids only when TWS's ids are that high already. Safe to use from any thread.
class SessionIds {
 public:
  // TWS's nextValidId: order ids go on from it, never back. One past the
  // 32-bit ids leaves none to hand out.
  void next_valid_id(std::int64_t id);
  // The next order id; fails when TWS gave no positive id or the ids are
  // used up.
  TwsResult<std::int32_t> next_order_id();
  // The next request id; fails once the ids are used up.
  TwsResult<std::int32_t> next_request_id();
  // True for an id handed out as a request id in this session.
  bool is_request_id(std::int32_t id) const;

 private:
  // Ids handed out as [low, high), both counters' spans from their first id.
  struct Span {
    std::int64_t low;
    std::int64_t high;
    bool holds(std::int64_t id) const { return id >= low && id < high; }
  };

  mutable std::mutex mutex_;
  bool seeded_ = false;
  Span orders_{0, 0};
  // Request ids are contiguous but for the jumps over order ids: one span each.
  std::vector<Span> requests_{Span{kFirstRequestId, kFirstRequestId}};
};

}  // namespace quendrix::tws::detail
