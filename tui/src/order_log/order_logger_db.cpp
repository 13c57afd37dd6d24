#include "order_log/order_logger_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "order_log/order_log_file_check.h"
#include "private_files.h"
#include "records/order_json.h"
#include "text/utf8.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

CoreError db_error(sqlite3* db, std::string_view step) {
  return CoreError::io(fmt::format("{}: {}", step, db ? sqlite3_errmsg(db) : "out of memory"));
}

// Texts are copied by SQLite, with their length given: they are bytes, not
// NUL-terminated strings. A std::string's data() is never null, so an empty
// text stays an empty text rather than becoming NULL.
int bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bind_text(sqlite3_stmt* stmt, int index, const std::optional<std::string>& text) {
  return text ? bind_text(stmt, index, *text) : sqlite3_bind_null(stmt, index);
}

int bind_int(sqlite3_stmt* stmt, int index, const std::optional<std::int64_t>& value) {
  return value ? sqlite3_bind_int64(stmt, index, *value) : sqlite3_bind_null(stmt, index);
}

int bind_flag(sqlite3_stmt* stmt, int index, const std::optional<bool>& flag) {
  return flag ? sqlite3_bind_int(stmt, index, *flag ? 1 : 0) : sqlite3_bind_null(stmt, index);
}

// SQLite stores a NaN bound here as NULL.
int bind_real(sqlite3_stmt* stmt, int index, const std::optional<double>& value) {
  return value ? sqlite3_bind_double(stmt, index, *value) : sqlite3_bind_null(stmt, index);
}

using Clock = std::chrono::steady_clock;

// A lock held for a moment (another terminal's transaction) is no hold worth
// saying at exit; one held longer is.
constexpr auto kLockHoldsAfter = std::chrono::milliseconds(250);

// SQLite creates the -wal and -shm with the database's own mode, so a file
// made 0600 here keeps all three private. An existing file is left as it is.
std::error_code create_private_database(const std::string& path) {
  const int fd = create_private_file(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == EEXIST ? std::error_code() : std::error_code(errno, std::generic_category());
  ::close(fd);
  return {};
}

bool is_no_room(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The error of the last failed call on the write-ahead log or the database
// file, as each file keeps it: the process's own errno is gone by the time
// SQLite hands back a failed write.
bool files_say_no_room(sqlite3* db) {
  int error = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK &&
      is_no_room(error)) {
    return true;
  }
  sqlite3_file* wal = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK ||
      wal == nullptr || wal->pMethods == nullptr) {
    return false;
  }
  error = 0;
  return wal->pMethods->xFileControl(wal, SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK &&
         is_no_room(error);
}

// A file-size limit fails a write with EFBIG, which SQLite reports as an I/O
// error rather than a full disk: to the log both are no room.
OrderLogDb::Failure failure_of(sqlite3* db, int result) {
  if (result == SQLITE_OK || result == SQLITE_DONE) return OrderLogDb::Failure::None;
  if (is_lock_result(result)) return OrderLogDb::Failure::Lock;
  const int primary = result & 0xff;
  if (primary == SQLITE_FULL) return OrderLogDb::Failure::Room;
  if (primary == SQLITE_IOERR && (is_no_room(sqlite3_system_errno(db)) || files_say_no_room(db))) {
    return OrderLogDb::Failure::Room;
  }
  return OrderLogDb::Failure::Other;
}

// SQLite's own busy timeout sleeps up to 100 ms between two tries of the
// lock, so a storm that frees the lock for a moment between transactions lets
// such a waiter in only by luck. Trying every quarter of a millisecond, for
// the same five seconds, catches each of those moments.
constexpr auto kLockPoll = std::chrono::microseconds(250);

int wait_for_lock(void* context, int tries_before);

// The order's own account when it names one, else the account it was handed
// over under: an update of another account's order may come while the
// screen shows this one.
const std::string& row_account(const std::string& handed_over_under, const Order& order) {
  return order.account && !order.account->empty() ? *order.account : handed_over_under;
}

// A statement left unreset after a failed step keeps failing.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() { sqlite3_reset(stmt); }
};

}  // namespace

std::string order_log_path(std::optional<std::string_view> home) {
  std::string_view base = ".";
  if (home && text::is_valid_utf8(*home)) base = *home;
  return (fs::path(base) / ".local" / "share" / "quendrix" / "orders.db").string();
}

void OrderLogDb::CloseDb::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void OrderLogDb::FinalizeStmt::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

// When the busy handler began waiting for the lock, and whom to tell of a
// long wait.
struct OrderLogLockWait {
  Clock::time_point since{};
  OrderLogProgress* progress = nullptr;

  void waiting(Clock::time_point began) const {
    if (progress != nullptr && Clock::now() - began >= kLockHoldsAfter) {
      progress->hold(OrderLogHold::Lock);
    }
  }
};

namespace {

int wait_for_lock(void* context, int tries_before) {
  auto& wait = *static_cast<OrderLogLockWait*>(context);
  const auto now = Clock::now();
  if (tries_before == 0) wait.since = now;
  wait.waiting(wait.since);
  if (now - wait.since >= std::chrono::milliseconds(kOrderLogBusyTimeoutMs)) return 0;
  std::this_thread::sleep_for(kLockPoll);
  return 1;
}

// Switching the journal mode does not wait on the busy handler, and the
// busy handler gives up after its timeout: either way the set-up is tried
// again for as long as another connection holds the file.
int exec_waiting_out_locks(const OrderLogLockWait& wait, sqlite3* db, const char* sql) {
  const auto began = Clock::now();
  return waiting_out_locks([&] {
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (is_lock_result(result)) wait.waiting(began);
    return result;
  });
}

}  // namespace

Result<OrderLogDb> OrderLogDb::open(const std::string& path, OrderLogProgress* progress) {
  const auto cannot_open = [&](std::string_view why) {
    return std::unexpected(CoreError::io(fmt::format("cannot open {}: {}", path, why)));
  };
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) {
    if (auto error = create_private_folders(folder)) return cannot_open(error.message());
  }
  if (auto error = create_private_database(path)) return cannot_open(error.message());

  sqlite3* handle = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  std::unique_ptr<sqlite3, CloseDb> db(handle);
  if (opened != SQLITE_OK) return cannot_open(db_error(db.get(), "open").text());
  sqlite3_extended_result_codes(db.get(), 1);
  auto lock_wait = std::make_unique<OrderLogLockWait>();
  lock_wait->progress = progress;
  sqlite3_busy_handler(db.get(), wait_for_lock, lock_wait.get());

  // Nothing is written before the file is known to be the log: another
  // program's database at this path is left byte for byte.
  if (auto checked = check_is_order_log(db.get()); !checked) {
    if (!checked.error().foreign) return cannot_open(checked.error().why);
    return std::unexpected(CoreError::io(
        fmt::format("{} is not the order log ({}), left as it is", path, checked.error().why)));
  }
  if (exec_waiting_out_locks(*lock_wait, db.get(), kOrderLogJournalSql) != SQLITE_OK) {
    return cannot_open(db_error(db.get(), "journal mode").text());
  }
  if (exec_waiting_out_locks(*lock_wait, db.get(), kOrderLogCreateSql) != SQLITE_OK) {
    return cannot_open(db_error(db.get(), "create table").text());
  }
  // Commits are synced by `sync`, once per burst rather than once per
  // transaction of a storm. A failure keeps SQLite's default of a sync per
  // commit.
  sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (progress != nullptr) progress->hold(OrderLogHold::None);
  return OrderLogDb(path, std::move(lock_wait), std::move(db));
}

OrderLogDb::OrderLogDb(std::string path, std::unique_ptr<OrderLogLockWait> lock_wait,
                       std::unique_ptr<sqlite3, CloseDb> db)
    : path_(std::move(path)), lock_wait_(std::move(lock_wait)), db_(std::move(db)) {}

OrderLogDb::OrderLogDb(OrderLogDb&&) noexcept = default;
OrderLogDb::~OrderLogDb() = default;

bool OrderLogDb::note(int result) {
  last_failure_ = failure_of(db_.get(), result);
  if (last_failure_ == Failure::None) holds(OrderLogHold::None);
  return last_failure_ == Failure::None;
}

void OrderLogDb::holds(OrderLogHold hold) {
  if (lock_wait_->progress != nullptr) lock_wait_->progress->hold(hold);
}

bool OrderLogDb::moved() const {
  int moved = 0;
  return sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
         moved != 0;
}

// The write-ahead log at the path may still be the old file's: emptied into
// that file first, it is never paired with the one now at the path (SQLite
// would lay the old file's pages over it). SQLite itself neither empties nor
// removes the log of a file that moved when it closes it.
Result<void> OrderLogDb::reopen() {
  insert_.reset();
  sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  db_.reset();
  auto fresh = open(path_, lock_wait_->progress);
  if (!fresh) return std::unexpected(fresh.error());
  lock_wait_ = std::move(fresh->lock_wait_);
  db_ = std::move(fresh->db_);
  last_failure_ = Failure::None;
  return {};
}

Result<sqlite3_stmt*> OrderLogDb::insert_statement() {
  if (!insert_) {
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v3(db_.get(), kOrderLogInsertSql,
                                            static_cast<int>(sizeof kOrderLogInsertSql),
                                            SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return std::unexpected(db_error(db_.get(), "prepare"));
    }
    insert_.reset(stmt);
  }
  return insert_.get();
}

Result<void> OrderLogDb::insert(sqlite3_stmt* insert, const std::string& account,
                                const Order& order) {
  const std::string raw_json = order_to_json(order);
  ResetOnExit reset{insert};
  // Evaluated left to right: ?1 to ?17 in the insert's column order.
  const int bound[] = {
      bind_text(insert, 1, row_account(account, order)),
      bind_text(insert, 2, order.orderId),
      bind_text(insert, 3, order.orderChainId),
      bind_int(insert, 4, order.version),
      bind_text(insert, 5, order.instrument),
      bind_text(insert, 6, order.side),
      bind_text(insert, 7, order.type),
      bind_text(insert, 8, order.status),
      bind_flag(insert, 9, order.finalStatus),
      bind_real(insert, 10, order.quantity),
      bind_real(insert, 11, order.limitPrice),
      bind_real(insert, 12, order.averagePrice),
      bind_real(insert, 13, order.filledQuantity),
      bind_text(insert, 14, order.tif),
      bind_text(insert, 15, order.issueTime),
      bind_text(insert, 16, order.transactionTime),
      bind_text(insert, 17, raw_json),
  };
  for (const int result : bound) {
    if (result != SQLITE_OK) return std::unexpected(db_error(db_.get(), "bind"));
  }
  if (note(sqlite3_step(insert))) return {};
  return std::unexpected(db_error(db_.get(), "insert"));
}

Result<void> OrderLogDb::write_order(const std::string& account, const Order& order) {
  last_failure_ = Failure::Other;
  auto statement = insert_statement();
  if (!statement) return std::unexpected(statement.error());
  try {
    return insert(*statement, account, order);
  } catch (const std::exception& e) {
    return std::unexpected(CoreError::io(e.what()));
  }
}

bool OrderLogDb::begin() {
  return sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Result<void> OrderLogDb::commit() {
  if (!note(sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr))) {
    return std::unexpected(db_error(db_.get(), "commit"));
  }
  return {};
}

void OrderLogDb::sync() {
  sqlite3_file* wal = nullptr;
  if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK ||
      wal == nullptr || wal->pMethods == nullptr) {
    return;
  }
  wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
}

void OrderLogDb::rollback() {
  if (in_transaction()) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool OrderLogDb::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

}  // namespace quendrix
