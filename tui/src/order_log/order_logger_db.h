#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core_error.h"
#include "order_log/order_log_progress.h"
#include "records/order.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quendrix {

struct OrderLogLockWait;

inline constexpr int kOrderLogBusyTimeoutMs = 5000;

// The statements are kept byte for byte: SQLite stores the creation text as
// the table's schema.
inline constexpr char kOrderLogJournalSql[] = "PRAGMA journal_mode=WAL;";

inline constexpr char kOrderLogCreateSql[] = R"sql(CREATE TABLE IF NOT EXISTS orders (
            id               INTEGER PRIMARY KEY AUTOINCREMENT,
            logged_at        TEXT NOT NULL DEFAULT (datetime('now')),
            account_id       TEXT,
            order_id         TEXT,
            order_chain_id   TEXT,
            version          INTEGER,
            instrument       TEXT,
            side             TEXT,
            order_type       TEXT,
            status           TEXT,
            final_status     INTEGER,
            quantity         REAL,
            limit_price      REAL,
            average_price    REAL,
            filled_quantity  REAL,
            tif              TEXT,
            issue_time       TEXT,
            transaction_time TEXT,
            raw_json         TEXT,
            UNIQUE(order_id, version)
        );)sql";

inline constexpr char kOrderLogInsertSql[] = R"sql(INSERT OR REPLACE INTO orders (
            account_id, order_id, order_chain_id, version,
            instrument, side, order_type, status, final_status,
            quantity, limit_price, average_price, filled_quantity,
            tif, issue_time, transaction_time, raw_json
        ) VALUES (
            ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17
        ))sql";

// <home>/.local/share/quendrix/orders.db; home is "." when HOME is unset or
// not valid UTF-8, so an empty or missing HOME lands below the current
// directory.
std::string order_log_path(std::optional<std::string_view> home);

// One connection to the order log, used by one thread only.
class OrderLogDb {
 public:
  // Why the last write or commit failed.
  enum class Failure {
    None,
    Lock,  // another connection held the file past the busy timeout
    Room,  // no room left on the disk, or past the file-size limit
    Other,
  };

  // Creates the database's directory (folders made 0700) and the file (0600,
  // and so its -wal and -shm), opens it, checks that it is the order log or
  // empty, then switches it to WAL mode and makes sure the table exists.
  // Another connection holding the file is waited out for as long as it
  // holds it. The error's text names the path and why. `progress`, when
  // given, is told what the connection waits on.
  static Result<OrderLogDb> open(const std::string& path, OrderLogProgress* progress = nullptr);

  OrderLogDb(OrderLogDb&&) noexcept;
  OrderLogDb& operator=(OrderLogDb&&) = delete;
  ~OrderLogDb();

  // One row for the order, labelled with the order's own account when it
  // names one, else with `account`; outside a transaction it is committed at
  // once.
  Result<void> write_order(const std::string& account, const Order& order);

  // Rows written between `begin` and `commit` are committed together. A
  // commit does not sync the file by itself: a killed process keeps every
  // committed row, and SQLite syncs the write-ahead log before each
  // checkpoint (every thousand pages or so), which bounds what a power loss
  // can take during a storm. False when no transaction could be begun.
  bool begin();
  Result<void> commit();
  // Makes every committed row durable, as a sync per commit would have.
  void sync();
  // Gives up what is left of the open transaction, if any.
  void rollback();
  // False also when SQLite rolled an open transaction back by itself.
  bool in_transaction() const;
  // Why the last write_order or commit failed; None after one that did not.
  Failure last_failure() const { return last_failure_; }

  // The file at the path is no longer the one open: deleted, or replaced
  // (a copy moved over it). What is written from then on reaches no one.
  bool moved() const;
  // Closes the file and sets up the one now at the path as `open` does.
  Result<void> reopen();

  // Tells `progress` what the connection waits on now.
  void holds(OrderLogHold hold);

 private:
  struct CloseDb {
    void operator()(sqlite3* db) const;
  };
  struct FinalizeStmt {
    void operator()(sqlite3_stmt* stmt) const;
  };
  OrderLogDb(std::string path, std::unique_ptr<OrderLogLockWait> lock_wait,
             std::unique_ptr<sqlite3, CloseDb> db);

  Result<sqlite3_stmt*> insert_statement();
  Result<void> insert(sqlite3_stmt* insert, const std::string& account, const Order& order);
  // Records why `result` failed (or that it did not); true when it did not.
  bool note(int result);

  std::string path_;
  // Destroyed in reverse: the statement, then the database, then the busy
  // handler's state the database points to, at an address that stays put.
  std::unique_ptr<OrderLogLockWait> lock_wait_;
  std::unique_ptr<sqlite3, CloseDb> db_;
  std::unique_ptr<sqlite3_stmt, FinalizeStmt> insert_;
  Failure last_failure_ = Failure::None;
};

}  // namespace quendrix
