#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "order_log/order_log_message.h"
#include "order_log/order_logger_db.h"

namespace quendrix {

// How far one transaction may grow before it is committed. A storm then
// holds the file's write lock in short turns: another terminal writing the
// same file gets in well within its busy timeout, and a kill or a failed
// commit costs at most the open transaction.
struct OrderLogLimits {
  std::size_t rows_per_transaction = 1000;
  std::chrono::milliseconds transaction_time{50};
  // Time the lock stays free between two transactions of a storm, longer
  // than a waiting logger's poll of the lock.
  std::chrono::microseconds pause_between{500};
};

// Writes batches through one connection in bounded transactions. A row that
// finds the file locked waits for the lock; any other failing order ends
// only its batch; a transaction that cannot be committed is written again
// row by row, each row committed on its own.
class OrderLogWriter {
 public:
  explicit OrderLogWriter(OrderLogDb& db, OrderLogLimits limits = {}) : db_(db), limits_(limits) {}
  OrderLogWriter(const OrderLogWriter&) = delete;
  OrderLogWriter& operator=(const OrderLogWriter&) = delete;

  // One row per order, in list order, up to the first order that cannot be
  // written. The rows may stay in the open transaction until `commit`.
  void write(OrderLogBatch batch);

  // Commits the open transaction, if there is one, and makes every row
  // written so far durable.
  void commit();

 private:
  using Clock = std::chrono::steady_clock;

  // Rows [first, end) of a batch, written in the open transaction.
  struct Span {
    std::shared_ptr<const OrderLogBatch> batch;
    std::size_t first = 0;
    std::size_t end = 0;
  };

  bool write_row(const std::string& account, const Order& order);
  void begin_if_closed();
  void remember(const std::shared_ptr<const OrderLogBatch>& batch, std::size_t row);
  bool limit_reached() const;
  // Each ends the open transaction; false when the last span's batch lost a
  // row on the way, so that batch must end.
  bool commit_open();
  bool write_again_row_by_row();

  OrderLogDb& db_;
  OrderLogLimits limits_;
  bool open_ = false;
  Clock::time_point opened_at_{};
  std::size_t open_rows_ = 0;
  std::vector<Span> spans_;
};

}  // namespace quendrix
