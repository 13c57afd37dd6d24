#pragma once

#include <chrono>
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

// Takes the sender out of `order_log_tx` and drops it: the connection's
// session of the logger ends, the logger writes on what waits. When the
// session's rows were dropped past the queue's bounds, one "[order]" line on
// standard error and in the debug log says how many, and how many of them
// were first rows or final statuses.
void stop_order_logger(std::optional<OrderLogSender>& order_log_tx);

// The logger body: sets the database up, then writes each batch until a
// shutdown message or until every sender is gone. A file another connection
// holds, or a disk without room, is waited for; a file that moved is set up
// anew where it was; other set-up failures end it at once, said through the
// receiver's progress; a failing order ends only its batch. The batches
// queued at one moment are written in transactions bounded by `limits`.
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

// What the run loop does with a new session: it replaces `order_log_tx`
// (the older session's dropped rows said as by stop_order_logger); a logger
// that could not be started only writes the debug line and keeps
// `order_log_tx` as it was.
void adopt_order_logger(std::optional<OrderLogSender>& order_log_tx,
                        std::expected<OrderLogSender, std::string> session);

// At exit, once the screen is given back: a logger still writing gets up to
// `patience`, then one line on standard error and in the debug log says how
// many order rows were not written and why (see ProgramOrderLog::finish).
void finish_order_log(std::chrono::milliseconds patience);

// Gives a received connection a session of the program's logger on
// <HOME>/.local/share/quendrix/orders.db and installs it in `order_log_tx`.
void start_order_logger(std::optional<OrderLogSender>& order_log_tx);

}  // namespace quendrix
