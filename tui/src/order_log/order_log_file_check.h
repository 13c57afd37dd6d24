#pragma once

#include <expected>
#include <functional>
#include <string>

struct sqlite3;

namespace quendrix {

// True for a result that says another connection holds the file.
bool is_lock_result(int result);

// Runs `step` until it gives a result that is not a lock: another program
// holding the file (a transaction, or a connection in exclusive locking mode)
// is waited out however long it holds it, since what comes meanwhile waits in
// the logger's bounded queue.
int waiting_out_locks(const std::function<int()>& step);

// Why a file is not taken as the order log.
struct NotTheOrderLog {
  // True when the file is a database of another kind, which must be left as
  // it is; false when it could not be read.
  bool foreign = false;
  std::string why;
};

// Reads, without writing anything, whether the open database may be used as
// the order log: its `orders` table has every column of the log's, or it
// holds nothing yet (a new or empty file).
std::expected<void, NotTheOrderLog> check_is_order_log(sqlite3* db);

}  // namespace quendrix
