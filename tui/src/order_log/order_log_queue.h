#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "order_log/order_log_message.h"
#include "order_log/order_log_progress.h"
#include "order_log/order_log_row_bytes.h"
#include "order_log/queued_order_keys.h"
#include "sync/channel.h"

namespace quendrix {

// How much of a storm may wait for the file, in bytes of the rows' copies
// (see order_log_row_bytes). Every waiting row holds a copy of its order in
// memory until the file has it, so a storm is thinned past the first bound
// and cut off past the second.
struct OrderLogBounds {
  // Bytes waiting past which an order's later updates are dropped; its first
  // row and its final status are still queued, so no order goes missing.
  std::size_t updates_dropped_past = std::size_t{16} << 20;
  // Bytes waiting past which nothing more is queued, first rows and final
  // statuses included.
  std::size_t all_dropped_past = std::size_t{64} << 20;
};

namespace detail {

struct OrderLogBacklog {
  explicit OrderLogBacklog(std::size_t most_remembered) : storm_orders(most_remembered) {}

  std::atomic<std::size_t> waiting_bytes{0};
  std::mutex submitting;
  QueuedOrderKeys storm_orders;  // under `submitting`
  OrderLogProgress progress;
};

// What one session's ends left out.
struct OrderLogDrops {
  std::atomic<std::uint64_t> rows{0};
  // Of those, first rows and final statuses, dropped past the second bound.
  std::atomic<std::uint64_t> first_or_final{0};
};

}  // namespace detail

class OrderLogSender;
class OrderLogReceiver;

// A new queue for one logger: a sending end (copy it for more) and the
// logger's end.
std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(OrderLogBounds bounds = {});

// A sending end of the logger's queue (copies are further ends of the same
// session). What the terminal hands over goes through `submit`, which keeps
// the rows waiting within the bound.
class OrderLogSender {
 public:
  // A further end of the same queue whose dropped rows are counted afresh.
  OrderLogSender new_session() const;

  // Queues the message whole, whatever waits; the value comes back when the
  // logger has ended.
  sync::SendResult<OrderLogMessage> send(OrderLogMessage message) const;

  // Queues a copy of the orders within the bounds; what is left out is
  // counted as dropped.
  void submit(std::string_view account, const std::vector<Order>& orders) const;

  // Order rows dropped so far by every end of this session, and how many of
  // them were first rows or final statuses.
  std::uint64_t dropped_rows() const;
  std::uint64_t dropped_first_or_final() const;
  // Bytes of the rows sent and not yet taken by the logger.
  std::size_t waiting_bytes() const;
  const OrderLogBounds& bounds() const { return bounds_; }
  const OrderLogProgress& progress() const { return backlog_->progress; }
  std::size_t queued() const { return channel_.queued(); }
  bool receiver_alive() const { return channel_.receiver_alive(); }

 private:
  friend std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(OrderLogBounds);

  OrderLogSender(sync::Sender<OrderLogMessage> channel,
                 std::shared_ptr<detail::OrderLogBacklog> backlog, OrderLogBounds bounds)
      : channel_(std::move(channel)),
        backlog_(std::move(backlog)),
        drops_(std::make_shared<detail::OrderLogDrops>()),
        bounds_(bounds) {}

  // Whether the order's row, of `bytes`, is queued when `waiting` bytes wait
  // before it.
  bool keeps(const Order& order, std::size_t bytes, std::size_t waiting) const;

  sync::Sender<OrderLogMessage> channel_;
  std::shared_ptr<detail::OrderLogBacklog> backlog_;
  std::shared_ptr<detail::OrderLogDrops> drops_;
  OrderLogBounds bounds_;
};

// The logger's end: what it takes no longer counts as waiting.
class OrderLogReceiver {
 public:
  sync::TryRecv<OrderLogMessage> try_recv();
  sync::RecvFor<OrderLogMessage> recv_for(std::chrono::nanoseconds timeout);
  // The logger tells how far it has come with what it took.
  OrderLogProgress& progress() { return backlog_->progress; }

 private:
  friend std::pair<OrderLogSender, OrderLogReceiver> make_order_log_queue(OrderLogBounds);

  OrderLogReceiver(sync::Receiver<OrderLogMessage> channel,
                   std::shared_ptr<detail::OrderLogBacklog> backlog)
      : channel_(std::move(channel)), backlog_(std::move(backlog)) {}

  void taken(const OrderLogMessage& message);

  sync::Receiver<OrderLogMessage> channel_;
  std::shared_ptr<detail::OrderLogBacklog> backlog_;
};

}  // namespace quendrix
