#include "order_log/order_log_writer.h"

#include <thread>
#include <utility>

namespace quendrix {

void OrderLogWriter::write(OrderLogBatch batch) {
  const auto shared = std::make_shared<const OrderLogBatch>(std::move(batch));
  for (std::size_t row = 0; row < shared->orders.size(); ++row) {
    begin_if_closed();
    if (!write_row(shared->account, shared->orders[row])) {
      // Some failures (a full disk, an I/O error) roll the whole transaction
      // back: its earlier rows are written again, one by one.
      if (open_ && !db_.in_transaction()) write_again_row_by_row();
      return;
    }
    if (!open_) continue;
    remember(shared, row);
    if (!limit_reached()) continue;
    if (!commit_open()) return;
    std::this_thread::sleep_for(limits_.pause_between);
  }
}

void OrderLogWriter::commit() {
  if (open_) (void)commit_open();
  db_.sync();
}

// Another program holding the file past the busy timeout is no reason to
// lose the row: it is tried again for as long as the lock is held, which the
// queue's bounds make affordable. A transaction with no row yet is begun
// anew, since a holder that wrote leaves its view of the file stale.
bool OrderLogWriter::write_row(const std::string& account, const Order& order) {
  while (!db_.write_order(account, order)) {
    if (!db_.locked_out() || (open_ && open_rows_ > 0)) return false;
    if (open_) {
      db_.rollback();
      open_ = false;
      begin_if_closed();
    }
  }
  return true;
}

// When no transaction can be begun the row is committed on its own.
void OrderLogWriter::begin_if_closed() {
  if (open_) return;
  open_ = db_.begin();
  opened_at_ = Clock::now();
  open_rows_ = 0;
}

void OrderLogWriter::remember(const std::shared_ptr<const OrderLogBatch>& batch, std::size_t row) {
  ++open_rows_;
  if (!spans_.empty() && spans_.back().batch == batch) {
    spans_.back().end = row + 1;
  } else {
    spans_.push_back({batch, row, row + 1});
  }
}

bool OrderLogWriter::limit_reached() const {
  return open_rows_ >= limits_.rows_per_transaction ||
         Clock::now() - opened_at_ >= limits_.transaction_time;
}

bool OrderLogWriter::commit_open() {
  if (db_.commit()) {
    open_ = false;
    spans_.clear();
    return true;
  }
  return write_again_row_by_row();
}

bool OrderLogWriter::write_again_row_by_row() {
  db_.rollback();
  open_ = false;
  bool last_whole = true;
  for (const Span& span : spans_) {
    last_whole = true;
    for (std::size_t row = span.first; row < span.end && last_whole; ++row) {
      last_whole = write_row(span.batch->account, span.batch->orders[row]);
    }
  }
  spans_.clear();
  return last_whole;
}

}  // namespace quendrix
