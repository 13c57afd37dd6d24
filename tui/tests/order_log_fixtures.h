#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "order_log/order_logger_db.h"
#include "record_builders.h"

// Reading and holding a real order log file, for the order logger's tests.
namespace quendrix::testing {

using Row = std::vector<std::optional<std::string>>;

// Every row of a query, each value as text or NULL; nothing when the query
// cannot run.
inline std::optional<std::vector<Row>> try_query(const std::string& db_path,
                                                 const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::optional<std::vector<Row>> rows;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    rows.emplace();
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        if (text) {
          row.emplace_back(
              std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
        } else {
          row.emplace_back(std::nullopt);
        }
      }
      rows->push_back(std::move(row));
    }
    if (step != SQLITE_DONE) rows.reset();
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

inline std::vector<Row> query(const std::string& db_path, const std::string& sql) {
  auto rows = try_query(db_path, sql);
  if (!rows) ADD_FAILURE() << "cannot run " << sql << " on " << db_path;
  return rows.value_or(std::vector<Row>{});
}

inline void exec(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

inline std::size_t count_rows(const std::string& db_path, const std::string& where) {
  const auto rows = query(db_path, "SELECT count(*) FROM orders WHERE " + where);
  return rows.empty() ? 0 : std::stoul(rows[0][0].value_or("0"));
}

// An update of an order with no version: every one is a row of its own.
inline Order update(std::string id, std::string status, std::optional<bool> marked_final = {}) {
  Order order = order_of({.id = std::move(id), .status = std::move(status)});
  order.finalStatus = marked_final;
  return order;
}

// Another connection holding the file's write lock until it is released.
class WriteLock {
 public:
  explicit WriteLock(const std::string& db_path) {
    std::filesystem::create_directories(std::filesystem::path(db_path).parent_path());
    exec(db_path, std::string(kOrderLogJournalSql) + kOrderLogCreateSql);
    sqlite3_open(db_path.c_str(), &holder_);
    held_ = sqlite3_exec(holder_,
                         "BEGIN IMMEDIATE; INSERT INTO orders (account_id, raw_json) "
                         "VALUES ('holder', '{}');",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  bool held() const { return held_; }
  // The holder gives up its row, or with `commit` writes it.
  void release(bool commit = false) {
    if (holder_ == nullptr) return;
    sqlite3_exec(holder_, commit ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder_);
    holder_ = nullptr;
  }

 private:
  sqlite3* holder_ = nullptr;
  bool held_ = false;
};

}  // namespace quendrix::testing
