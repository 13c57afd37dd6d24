#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core_error.h"
#include "order_log/order_log_message.h"
#include "order_log/order_log_queue.h"
#include "order_log/order_log_writer.h"
#include "order_log/order_logger_db.h"
#include "sync/detaching_thread.h"

namespace quendrix {

// Queues a copy of the orders for the logger within its bound (see
// OrderLogSender::submit); an empty list sends nothing and a logger that has
// ended drops the batch.
void submit_orders(const OrderLogSender& sender, std::string_view account,
                   const std::vector<Order>& orders);

// Takes the sender out of `order_log_tx`, tells its logger to end and drops
// the sender. Nothing waits for the thread. When the logger's queue dropped
// rows, one "[order]" line on standard error and in the debug log says how
// many, and how many of them were first rows or final statuses.
void stop_order_logger(std::optional<OrderLogSender>& order_log_tx);

// The logger body: sets the database up, then writes each batch until a
// shutdown message or until every sender is gone. A file another connection
// holds is waited for; other set-up failures end it at once; a failing order
// ends only its batch. The batches queued at one
// moment are written in transactions bounded by `limits`.
Result<void> order_logger(const std::string& db_path, OrderLogReceiver receiver,
                          OrderLogLimits limits = {});

// A started logger thread: its sending end and a handle that lets it run on
// when dropped (tests join it).
struct OrderLoggerThread {
  OrderLogSender sender;
  sync::DetachingThread thread;
};

// Starts an "order-logger" thread on a new channel, or gives the text of why
// the thread could not be started. A thread whose set-up fails says so in
// one "[order] order log off: ..." line on standard error and in the debug
// log.
std::expected<OrderLoggerThread, std::string> spawn_order_logger(std::string db_path,
                                                                 OrderLogBounds bounds = {});

// What the run loop does with a spawn outcome: a started logger's sender
// replaces `order_log_tx` (an older logger then drains its queue and ends,
// its dropped rows said as by stop_order_logger); a failure only writes the
// debug line and keeps `order_log_tx` as it was.
void adopt_order_logger(std::optional<OrderLogSender>& order_log_tx,
                        std::expected<OrderLoggerThread, std::string> spawned);

// Starts a logger on <HOME>/.local/share/quendrix/orders.db for a received
// connection and installs it in `order_log_tx`.
void start_order_logger(std::optional<OrderLogSender>& order_log_tx);

}  // namespace quendrix
