/*
 * Wraps a channel of order-log messages in accounting that every end shares: one backlog counts
 * the bytes sent but not yet taken and the rows not yet written, while each session keeps its own
 * drop counters. `submit` copies orders into a batch and thins it when too many bytes wait. `send`
 * adds to the counts before queueing and takes them back if the logger has ended. The receiver
 * releases a message's bytes when it takes it and leaves the rows for the logger to settle.
 */
#include "order_log/order_log_queue.h"

#include <mutex>
#include <variant>

namespace quendrix {
namespace {

std::size_t bytes_of(const std::vector<Order>& orders) {
  std::size_t bytes = 0;
  for (const Order& order : orders) bytes += order_log_row_bytes(order);
  return bytes;
}

// A shutdown message adds no bytes and no rows.
std::size_t bytes_of(const OrderLogMessage& message) {
  const auto* batch = std::get_if<OrderLogBatch>(&message);
  return batch != nullptr ? bytes_of(batch->orders) : 0;
}

std::size_t rows_of(const OrderLogMessage& message) {
  const auto* batch = std::get_if<OrderLogBatch>(&message);
  return batch != nullptr ? batch->orders.size() : 0;
}

}  // namespace

OrderLogSender OrderLogSender::new_session() const {
  return OrderLogSender(channel_, backlog_, bounds_);
}

sync::SendResult<OrderLogMessage> OrderLogSender::send(OrderLogMessage message) const {
  const std::size_t bytes = bytes_of(message);
  const std::size_t rows = rows_of(message);
  // Counted before it can be taken, so the counts never run below zero.
  backlog_->waiting_bytes.fetch_add(bytes, std::memory_order_relaxed);
  backlog_->progress.queued(rows);
  auto sent = channel_.send(std::move(message));
  // A failed send hands the message back, so its bytes and rows are taken off again; otherwise no
  // one would ever take them and the counts would stay high.
  if (!sent) {
    backlog_->waiting_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    backlog_->progress.done(rows);
  }
  return sent;
}

// Orders are remembered only past the first bound: an order whose rows were
// queued before then may keep one more row, but no first row is ever
// mistaken for a later update. Once the logger has caught up the storm is
// over and the orders are forgotten.
bool OrderLogSender::keeps(const Order& order, std::size_t bytes, std::size_t waiting) const {
  // Below the first bound every row is kept. Between the bounds, with the default 16 MiB first
  // bound and 20 MiB waiting, a non-final update of an order already queued in this storm is
  // dropped. Past the second bound every row is dropped.
  if (waiting + bytes <= bounds_.updates_dropped_past) return true;
  QueuedOrderKeys& storm_orders = backlog_->storm_orders;
  const bool first_or_final = is_final_order(order) || storm_orders.is_new(order);
  if (first_or_final && waiting + bytes <= bounds_.all_dropped_past) {
    storm_orders.queued(order);
    return true;
  }
  drops_->rows.fetch_add(1, std::memory_order_relaxed);
  if (first_or_final) drops_->first_or_final.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void OrderLogSender::submit(std::string_view account, const std::vector<Order>& orders) const {
  if (orders.empty()) return;
  std::lock_guard guard(backlog_->submitting);
  const std::size_t waiting = waiting_bytes();
  // No bytes waiting means the logger has caught up, so the orders remembered from the last storm
  // are cleared; the mutex makes concurrent submitters take turns at this check and at the
  // thinning below.
  if (waiting == 0) backlog_->storm_orders.clear();
  OrderLogBatch batch{std::string(account), {}};
  if (waiting + bytes_of(orders) <= bounds_.updates_dropped_past) {
    batch.orders = orders;
  } else {
    std::size_t kept = 0;
    for (const Order& order : orders) {
      const std::size_t bytes = order_log_row_bytes(order);
      // `kept` adds the rows this batch has already kept, so each bound applies to everything
      // waiting ahead of the row.
      if (!keeps(order, bytes, waiting + kept)) continue;
      batch.orders.push_back(order);
      kept += bytes;
    }
    if (batch.orders.empty()) return;
  }
  (void)send(std::move(batch));
}

std::uint64_t OrderLogSender::dropped_rows() const {
  return drops_->rows.load(std::memory_order_relaxed);
}

std::uint64_t OrderLogSender::dropped_first_or_final() const {
  return drops_->first_or_final.load(std::memory_order_relaxed);
}

std::size_t OrderLogSender::waiting_bytes() const {
  return backlog_->waiting_bytes.load(std::memory_order_relaxed);
}

sync::TryRecv<OrderLogMessage> OrderLogReceiver::try_recv() {
  auto received = channel_.try_recv();
  if (const auto* message = std::get_if<OrderLogMessage>(&received)) taken(*message);
  return received;
}

sync::RecvFor<OrderLogMessage> OrderLogReceiver::recv_for(std::chrono::nanoseconds timeout) {
  auto received = channel_.recv_for(timeout);
  if (const auto* message = std::get_if<OrderLogMessage>(&received)) taken(*message);
  return received;
}

void OrderLogReceiver::taken(const OrderLogMessage& message) {
  // Only bytes are released here; the rows stay unwritten until the logger reports them done.
  backlog_->waiting_bytes.fetch_sub(bytes_of(message), std::memory_order_relaxed);
}

std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(OrderLogBounds bounds) {
  auto [sender, receiver] = sync::make_channel<OrderLogMessage>();
  // No more orders are remembered than the second bound holds rows.
  auto backlog = std::make_shared<detail::OrderLogBacklog>(bounds.all_dropped_past / sizeof(Order));
  return {OrderLogSender(std::move(sender), backlog, bounds),
          OrderLogReceiver(std::move(receiver), std::move(backlog))};
}

}  // namespace quendrix
