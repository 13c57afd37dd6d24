#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_error.h"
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
  // How often a full disk is tried again.
  std::chrono::milliseconds room_poll{200};
};

// Writes batches through one connection in bounded transactions. A file
// held locked by another program, or a disk with no room, is waited out for
// as long as it lasts: the rows wait, and nothing is lost. When the file at
// the path is no longer the one open (deleted, or replaced by a copy), the
// one now there is set up and the rows of the last transaction are written
// to it again. Any other failing order ends only its batch; a transaction
// that cannot be committed for such a reason is written again row by row,
// each row committed on its own.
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

  // Rows the file has, or that a failing order gave up, since the last call.
  std::size_t take_done() { return std::exchange(done_, 0); }

  // Why the file at the path could not be set up again after it moved: the
  // writer then writes nothing more.
  const std::optional<CoreError>& off() const { return off_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Rows [first, end) of a batch, written in the open transaction.
  struct Span {
    std::shared_ptr<const OrderLogBatch> batch;
    std::size_t first = 0;
    std::size_t end = 0;
  };

  bool write_row(const std::string& account, const Order& order);
  bool write_alone(const std::string& account, const Order& order);
  bool wait_to_retry();
  bool write_open_rows_again();
  bool follow_a_moved_file();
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
  std::size_t done_ = 0;
  std::optional<CoreError> off_;
};

}  // namespace quendrix
