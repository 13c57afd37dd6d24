#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "order_log/order_log_message.h"
#include "sync/channel.h"

namespace quendrix {

// Order rows that may wait for the logger. A storm beyond them is not queued
// (it would hold a copy of every update in memory until the file had it);
// only its final statuses still are.
inline constexpr std::size_t kOrderLogMostWaitingRows = 50'000;

// True for an order in a status it does not leave: its row is never dropped.
bool is_final_order(const Order& order);

namespace detail {

struct OrderLogBacklog {
  std::atomic<std::size_t> waiting_rows{0};
  std::atomic<std::uint64_t> dropped_rows{0};
};

}  // namespace detail

class OrderLogSender;
class OrderLogReceiver;

// A new queue for one logger: a sending end (copy it for more) and the
// logger's end.
std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(
    std::size_t most_waiting_rows = kOrderLogMostWaitingRows);

// A sending end of the logger's queue (copies are further ends). What the
// terminal hands over goes through `submit`, which keeps the rows waiting
// within the bound.
class OrderLogSender {
 public:
  // Queues the message whole, whatever waits; the value comes back when the
  // logger has ended.
  sync::SendResult<OrderLogMessage> send(OrderLogMessage message) const;

  // Queues a copy of the orders. Past the bound of waiting rows only the
  // orders in a final status are queued; the others are counted as dropped.
  void submit(std::string_view account, const std::vector<Order>& orders) const;

  // Order rows dropped so far by every end of this queue.
  std::uint64_t dropped_rows() const;
  std::size_t waiting_rows() const;
  std::size_t most_waiting_rows() const { return most_waiting_rows_; }
  std::size_t queued() const { return channel_.queued(); }
  bool receiver_alive() const { return channel_.receiver_alive(); }

 private:
  friend std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(std::size_t);

  OrderLogSender(sync::Sender<OrderLogMessage> channel,
                 std::shared_ptr<detail::OrderLogBacklog> backlog, std::size_t most_waiting_rows)
      : channel_(std::move(channel)),
        backlog_(std::move(backlog)),
        most_waiting_rows_(most_waiting_rows) {}

  sync::Sender<OrderLogMessage> channel_;
  std::shared_ptr<detail::OrderLogBacklog> backlog_;
  std::size_t most_waiting_rows_;
};

// The logger's end: what it takes no longer counts as waiting.
class OrderLogReceiver {
 public:
  sync::TryRecv<OrderLogMessage> try_recv();
  sync::RecvFor<OrderLogMessage> recv_for(std::chrono::nanoseconds timeout);

 private:
  friend std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(std::size_t);

  OrderLogReceiver(sync::Receiver<OrderLogMessage> channel,
                   std::shared_ptr<detail::OrderLogBacklog> backlog)
      : channel_(std::move(channel)), backlog_(std::move(backlog)) {}

  void taken(const OrderLogMessage& message);

  sync::Receiver<OrderLogMessage> channel_;
  std::shared_ptr<detail::OrderLogBacklog> backlog_;
};

}  // namespace quendrix
