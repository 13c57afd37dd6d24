/*
 * Decides, by reading only, whether an open SQLite database may serve as the order log. The schema
 * entries and the columns of `orders` come from one statement, which is repeated for as long as
 * another connection holds a lock. A file with no entries passes, and so does one whose `orders`
 * table has every listed column. Any other file is reported as foreign, and a read that fails for
 * another reason is reported as not foreign.
 */
#include "order_log/order_log_file_check.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace quendrix {
namespace {

// Every column of the log's table, as its creation text names them.
constexpr std::array<std::string_view, 19> kOrderLogColumns = {
    "id",          "logged_at",      "account_id",
    "order_id",    "order_chain_id", "version",
    "instrument",  "side",           "order_type",
    "status",      "final_status",   "quantity",
    "limit_price", "average_price",  "filled_quantity",
    "tif",         "issue_time",     "transaction_time",
    "raw_json"};

// Pause between tries while another connection holds the file, so waiting_out_locks polls instead
// of spinning.
constexpr auto kLockPoll = std::chrono::milliseconds(5);

// What the file holds, read in one statement, so that a log another
// terminal sets up at the same moment is seen whole or not at all: every
// schema entry (0) and every column of `orders` (1).
constexpr char kSchemaSql[] =
    "SELECT 0, name FROM sqlite_master UNION ALL SELECT 1, name FROM pragma_table_info('orders')";

struct Schema {
  int result = SQLITE_OK;
  std::vector<std::string> entries;
  std::vector<std::string> columns;
};

Schema read_schema(sqlite3* db) {
  Schema out;
  sqlite3_stmt* stmt = nullptr;
  out.result = sqlite3_prepare_v2(db, kSchemaSql, -1, &stmt, nullptr);
  if (out.result != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return out;
  }
  // The query tags each row 0 or 1, and a NULL name is kept as an empty string; the loop ends on
  // the step's own result, so a busy or failing step partway through is returned in `result`.
  while ((out.result = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    auto& names = sqlite3_column_int(stmt, 0) == 0 ? out.entries : out.columns;
    names.emplace_back(text ? text : "");
  }
  if (out.result == SQLITE_DONE) out.result = SQLITE_OK;
  sqlite3_finalize(stmt);
  return out;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& held : names) {
    if (held == name) return true;
  }
  return false;
}

}  // namespace

bool is_lock_result(int result) {
  // Extended result codes keep the primary code in the low byte, so variants of BUSY or LOCKED
  // still count as locks.
  const int primary = result & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

int waiting_out_locks(const std::function<int()>& step) {
  for (;;) {
    const int result = step();
    if (!is_lock_result(result)) return result;
    std::this_thread::sleep_for(kLockPoll);
  }
}

std::expected<void, NotTheOrderLog> check_is_order_log(sqlite3* db) {
  Schema schema;
  // Each try replaces the whole Schema, so lists from a try that hit a lock are never mixed with a
  // later one.
  const int result = waiting_out_locks([&] {
    schema = read_schema(db);
    return schema.result;
  });
  if (result != SQLITE_OK) {
    return std::unexpected(NotTheOrderLog{false, fmt::format("read: {}", sqlite3_errmsg(db))});
  }
  // No `orders` columns and no schema entries at all means a new or empty file.
  if (schema.columns.empty()) {
    if (schema.entries.empty()) return {};
    return std::unexpected(NotTheOrderLog{true, "it holds other tables and no orders table"});
  }
  for (const std::string_view column : kOrderLogColumns) {
    if (!contains(schema.columns, column)) {
      return std::unexpected(
          NotTheOrderLog{true, fmt::format("its orders table has no column {}", column)});
    }
  }
  return {};
}

}  // namespace quendrix
