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
    "id",           "logged_at",      "account_id",  "order_id",      "order_chain_id",
    "version",      "instrument",     "side",        "order_type",    "status",
    "final_status", "quantity",       "limit_price", "average_price", "filled_quantity",
    "tif",          "issue_time",     "transaction_time", "raw_json"};

constexpr auto kLockPoll = std::chrono::milliseconds(5);

struct Texts {
  int result = SQLITE_OK;
  std::vector<std::string> values;
};

// The first column of every row of a read-only query.
Texts read_texts(sqlite3* db, const char* sql) {
  Texts out;
  sqlite3_stmt* stmt = nullptr;
  out.result = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (out.result != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return out;
  }
  while ((out.result = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    out.values.emplace_back(text ? text : "");
  }
  if (out.result == SQLITE_DONE) out.result = SQLITE_OK;
  sqlite3_finalize(stmt);
  return out;
}

std::expected<std::vector<std::string>, NotTheOrderLog> read_waiting_out_locks(sqlite3* db,
                                                                                 const char* sql) {
  Texts texts;
  const int result = waiting_out_locks([&] {
    texts = read_texts(db, sql);
    return texts.result;
  });
  if (result != SQLITE_OK) {
    return std::unexpected(NotTheOrderLog{false, fmt::format("read: {}", sqlite3_errmsg(db))});
  }
  return std::move(texts.values);
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& held : names) {
    if (held == name) return true;
  }
  return false;
}

}  // namespace

bool is_lock_result(int result) {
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
  auto columns = read_waiting_out_locks(db, "SELECT name FROM pragma_table_info('orders')");
  if (!columns) return std::unexpected(columns.error());
  if (columns->empty()) {
    auto entries = read_waiting_out_locks(db, "SELECT name FROM sqlite_master");
    if (!entries) return std::unexpected(entries.error());
    if (entries->empty()) return {};
    return std::unexpected(NotTheOrderLog{true, "it holds other tables and no orders table"});
  }
  for (const std::string_view column : kOrderLogColumns) {
    if (!contains(*columns, column)) {
      return std::unexpected(
          NotTheOrderLog{true, fmt::format("its orders table has no column {}", column)});
    }
  }
  return {};
}

}  // namespace quendrix
