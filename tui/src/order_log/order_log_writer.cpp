#include "order_log/order_log_writer.h"

#include <thread>
#include <utility>

namespace quendrix {
namespace {

// A lock that gives up at once (a snapshot gone stale) is tried again after
// a moment rather than in a spin.
constexpr auto kLockRetry = std::chrono::milliseconds(1);

}  // namespace

void OrderLogWriter::write(OrderLogBatch batch) {
  if (off_) return;
  const auto shared = std::make_shared<const OrderLogBatch>(std::move(batch));
  const std::size_t rows = shared->orders.size();
  for (std::size_t row = 0; row < rows; ++row) {
    const Order& order = shared->orders[row];
    begin_if_closed();
    if (!open_) {
      if (write_alone(shared->account, order)) continue;
      if (!off_) done_ += rows - row;
      return;
    }
    if (!write_row(shared->account, order)) {
      // Some failures (an I/O error) roll the whole transaction back: its
      // earlier rows are written again, one by one.
      if (!off_ && !db_.in_transaction() && !spans_.empty()) write_again_row_by_row();
      if (!off_) done_ += rows - row;
      return;
    }
    remember(shared, row);
    if (!limit_reached()) continue;
    if (!commit_open()) {
      if (!off_) done_ += rows - row - 1;
      return;
    }
    std::this_thread::sleep_for(limits_.pause_between);
  }
}

void OrderLogWriter::commit() {
  if (off_) return;
  if (open_) (void)commit_open();
  if (!off_) db_.sync();
}

// Another program holding the file, or a full disk, is no reason to lose the
// row: it is tried again for as long as that lasts, which the queue's bounds
// make affordable. The transaction is begun anew each time, with its earlier
// rows: SQLite may have rolled it back, and a holder that wrote leaves its
// view of the file stale.
bool OrderLogWriter::write_row(const std::string& account, const Order& order) {
  for (;;) {
    if (db_.write_order(account, order)) return true;
    if (!wait_to_retry() || !write_open_rows_again()) return false;
  }
}

// A row committed on its own, when no transaction can be begun.
bool OrderLogWriter::write_alone(const std::string& account, const Order& order) {
  for (;;) {
    if (db_.write_order(account, order)) {
      if (!db_.moved()) {
        ++done_;
        return true;
      }
      if (!follow_a_moved_file()) return false;
    } else if (!wait_to_retry()) {
      return false;
    }
  }
}

// True when the last failure may pass: the busy handler has waited for the
// lock already; a full disk is given a while to get room.
bool OrderLogWriter::wait_to_retry() {
  switch (db_.last_failure()) {
    case OrderLogDb::Failure::Lock:
      std::this_thread::sleep_for(kLockRetry);
      return true;
    case OrderLogDb::Failure::Room:
      db_.holds(OrderLogHold::Room);
      std::this_thread::sleep_for(limits_.room_poll);
      return true;
    default:
      return false;
  }
}

bool OrderLogWriter::write_open_rows_again() {
  for (;;) {
    db_.rollback();
    open_ = db_.begin();
    if (!open_) return false;
    bool whole = true;
    for (const Span& span : spans_) {
      for (std::size_t row = span.first; row < span.end && whole; ++row) {
        whole = static_cast<bool>(db_.write_order(span.batch->account, span.batch->orders[row]));
      }
    }
    if (whole) return true;
    if (!wait_to_retry()) {
      db_.rollback();
      return false;
    }
  }
}

// What was committed since the file moved went to a file no one reaches any
// more: the one now at the path is set up and gets those rows again.
bool OrderLogWriter::follow_a_moved_file() {
  open_ = false;
  if (auto reopened = db_.reopen(); !reopened) {
    off_ = reopened.error();
    spans_.clear();
    return false;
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
  for (;;) {
    if (db_.commit()) {
      if (!db_.moved()) {
        done_ += open_rows_;
        open_ = false;
        spans_.clear();
        return true;
      }
      if (!follow_a_moved_file()) return false;
    } else if (!wait_to_retry()) {
      return write_again_row_by_row();
    }
    if (!write_open_rows_again()) return write_again_row_by_row();
  }
}

bool OrderLogWriter::write_again_row_by_row() {
  db_.rollback();
  open_ = false;
  const std::vector<Span> spans = std::exchange(spans_, {});
  bool last_whole = true;
  for (const Span& span : spans) {
    last_whole = true;
    for (std::size_t row = span.first; row < span.end; ++row) {
      if (last_whole) last_whole = write_alone(span.batch->account, span.batch->orders[row]);
      if (off_) break;
      if (!last_whole) ++done_;
    }
    if (off_) break;
  }
  return last_whole && !off_;
}

}  // namespace quendrix
