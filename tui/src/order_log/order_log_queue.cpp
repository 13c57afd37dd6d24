#include "order_log/order_log_queue.h"

#include <variant>

#include "app/orders/order_map.h"

namespace quendrix {
namespace {

std::size_t rows_of(const OrderLogMessage& message) {
  const auto* batch = std::get_if<OrderLogBatch>(&message);
  return batch != nullptr ? batch->orders.size() : 0;
}

}  // namespace

bool is_final_order(const Order& order) {
  return order.finalStatus.value_or(false) || is_done_status(order.status);
}

sync::SendResult<OrderLogMessage> OrderLogSender::send(OrderLogMessage message) const {
  const std::size_t rows = rows_of(message);
  // Counted before it can be taken, so the count never runs below zero.
  backlog_->waiting_rows.fetch_add(rows, std::memory_order_relaxed);
  auto sent = channel_.send(std::move(message));
  if (!sent) backlog_->waiting_rows.fetch_sub(rows, std::memory_order_relaxed);
  return sent;
}

void OrderLogSender::submit(std::string_view account, const std::vector<Order>& orders) const {
  if (orders.empty()) return;
  const std::size_t waiting = waiting_rows();
  std::size_t room = waiting < most_waiting_rows_ ? most_waiting_rows_ - waiting : 0;
  OrderLogBatch batch{std::string(account), {}};
  if (orders.size() <= room) {
    batch.orders = orders;
  } else {
    std::uint64_t dropped = 0;
    for (const Order& order : orders) {
      if (is_final_order(order)) {
        batch.orders.push_back(order);
      } else if (room > 0) {
        batch.orders.push_back(order);
        --room;
      } else {
        ++dropped;
      }
    }
    backlog_->dropped_rows.fetch_add(dropped, std::memory_order_relaxed);
    if (batch.orders.empty()) return;
  }
  (void)send(std::move(batch));
}

std::uint64_t OrderLogSender::dropped_rows() const {
  return backlog_->dropped_rows.load(std::memory_order_relaxed);
}

std::size_t OrderLogSender::waiting_rows() const {
  return backlog_->waiting_rows.load(std::memory_order_relaxed);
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
  backlog_->waiting_rows.fetch_sub(rows_of(message), std::memory_order_relaxed);
}

std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(std::size_t most_waiting_rows) {
  auto [sender, receiver] = sync::make_channel<OrderLogMessage>();
  auto backlog = std::make_shared<detail::OrderLogBacklog>();
  return {OrderLogSender(std::move(sender), backlog, most_waiting_rows),
          OrderLogReceiver(std::move(receiver), std::move(backlog))};
}

}  // namespace quendrix
