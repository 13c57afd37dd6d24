#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core_error.h"
#include "records/order.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quendrix {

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
  // Creates the database's directory, opens (or creates) the file in WAL
  // mode and makes sure the table exists.
  static Result<OrderLogDb> open(const std::string& path);

  OrderLogDb(OrderLogDb&&) noexcept = default;
  OrderLogDb& operator=(OrderLogDb&&) = delete;
  ~OrderLogDb() = default;

  // One row per order, in list order. Stops at the first order that cannot be
  // written; the rows before it stay.
  Result<void> write_batch(const std::string& account, const std::vector<Order>& orders);

  // Batches written between these two are committed together, with one sync
  // of the file instead of one per order. When no transaction can be begun
  // the batches are written as they come, each row committed on its own.
  void begin_burst();
  void end_burst();

 private:
  struct CloseDb {
    void operator()(sqlite3* db) const;
  };
  struct FinalizeStmt {
    void operator()(sqlite3_stmt* stmt) const;
  };

  explicit OrderLogDb(std::unique_ptr<sqlite3, CloseDb> db) : db_(std::move(db)) {}

  Result<sqlite3_stmt*> insert_statement();
  Result<void> write_order(sqlite3_stmt* insert, const std::string& account, const Order& order);

  // The statement comes after the database so it is finalized first.
  std::unique_ptr<sqlite3, CloseDb> db_;
  std::unique_ptr<sqlite3_stmt, FinalizeStmt> insert_;
  bool in_burst_ = false;
};

}  // namespace quendrix
