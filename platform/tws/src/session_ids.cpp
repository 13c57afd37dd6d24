/*
 * Hands out order ids and request ids from one int32 space so the two never coincide. Order ids
 * grow from the span seeded by TWS's next valid id, request ids from the last request span; each
 * allocator steps past a span the other holds, and a request id that jumps over the order span
 * opens a new request span. One mutex guards both kinds.
 */
#include "tws/session_ids.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quendrix::tws::detail {

namespace {

// Ids travel as int32, so the largest int32 bounds both kinds.
constexpr std::int64_t kLastId = std::numeric_limits<std::int32_t>::max();

TwsError used_up(std::string_view what, std::int64_t next) {
  return TwsError{TwsErrorKind::InvalidArgument,
                  fmt::format("the {} ids are used up (the next would be {})", what, next), 0};
}

}  // namespace

void SessionIds::next_valid_id(std::int64_t id) {
  std::lock_guard lock(mutex_);
  if (!seeded_ || orders_.low <= 0) {
    // Until TWS gives a usable id no order was placed: start from it.
    seeded_ = true;
    orders_ = Span{id, id};
    return;
  }
  // Never hand out an id twice: a later nextValidId only moves forward.
  orders_.high = std::max<std::int64_t>(orders_.high, id);
}

TwsResult<std::int32_t> SessionIds::next_order_id() {
  std::lock_guard lock(mutex_);
  std::int64_t id = orders_.high;
  if (!seeded_ || orders_.low <= 0) {
    return std::unexpected(TwsError{
        TwsErrorKind::InvalidArgument,
        fmt::format("TWS gave no usable order id (its next valid id is {})", orders_.low), 0});
  }
  for (const Span& requests : requests_) {
    // Request spans are checked in order, so a jump can land in a later span and move again, but
    // an earlier one is not rechecked.
    if (requests.holds(id)) id = requests.high;
  }
  if (id > kLastId) {
    return std::unexpected(TwsError{
        TwsErrorKind::InvalidArgument,
        fmt::format("the order ids TWS gave are used up (its next valid id is {})", id), 0});
  }
  orders_.high = id + 1;
  return static_cast<std::int32_t>(id);
}

TwsResult<std::int32_t> SessionIds::next_request_id() {
  std::lock_guard lock(mutex_);
  Span& last = requests_.back();
  std::int64_t id = last.high;
  if (orders_.holds(id)) id = orders_.high;
  // Stopping below kLastId keeps id + 1, stored as the span's high, within int32.
  if (id >= kLastId) return std::unexpected(used_up("request", id));
  // An id that did not jump extends the last span; one that jumped over the order span starts a
  // new span.
  if (id == last.high) {
    last.high = id + 1;
  } else {
    requests_.push_back(Span{id, id + 1});
  }
  return static_cast<std::int32_t>(id);
}

bool SessionIds::is_request_id(std::int32_t id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(requests_.begin(), requests_.end(),
                     [id](const Span& span) { return span.holds(id); });
}

}  // namespace quendrix::tws::detail
