// What a storm of new orders, each then filled, costs in memory while another
// program holds orders.db locked: 1,000,000 orders handed to a logger that
// cannot write, as the run loop hands them over (one order to an event), then
// the lock released and the queue written out. Reports the process's peak
// resident memory, so run one case per process, in a Release build:
//   --benchmark_filter=BM_OrderLogLockedStorm/0   each order filled at once
//   --benchmark_filter=BM_OrderLogLockedStorm/1   all placed, then all filled
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "order_log/order_logger.h"
#include "order_log/order_logger_db.h"
#include "sample_orders.h"

namespace quendrix {
namespace {

constexpr std::size_t kOrders = 1'000'000;

// The process's peak resident set (VmHWM), in MB.
double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
  }
  return 0;
}

Order storm_order(std::size_t i, const char* status) {
  Order order = bench::sample_order(i);
  order.status = status;
  return order;
}

// Another program's transaction holding the write lock of a file set up as
// the log's.
sqlite3* lock_file(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql = std::string(kOrderLogJournalSql) + kOrderLogCreateSql +
                          "BEGIN IMMEDIATE; INSERT INTO orders (account_id, raw_json) VALUES "
                          "('holder', '{}');";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

void BM_OrderLogLockedStorm(benchmark::State& state) {
  const bool all_placed_first = state.range(0) == 1;
  for (auto _ : state) {
    std::string dir = (std::filesystem::temp_directory_path() / "quendrix-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) return state.SkipWithError("no scratch folder");
    const std::string path = dir + "/orders.db";
    sqlite3* holder = lock_file(path);
    if (holder == nullptr) return state.SkipWithError("cannot lock the file");
    auto spawned = spawn_order_logger(path);
    if (!spawned) return state.SkipWithError("cannot start the logger");
    std::optional<OrderLogSender> tx(std::move(spawned->sender));

    for (std::size_t i = 0; i < kOrders; ++i) {
      submit_orders(*tx, "ACC-1", {storm_order(i, "WORKING")});
      if (!all_placed_first) submit_orders(*tx, "ACC-1", {storm_order(i, "FILLED")});
    }
    for (std::size_t i = 0; all_placed_first && i < kOrders; ++i) {
      submit_orders(*tx, "ACC-1", {storm_order(i, "FILLED")});
    }
    state.counters["waiting_MB"] = static_cast<double>(tx->waiting_bytes()) / (1 << 20);
    state.counters["dropped_rows"] = static_cast<double>(tx->dropped_rows());
    state.counters["peak_rss_MB_locked"] = peak_rss_mb();

    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    stop_order_logger(tx);
    spawned->thread.join();
    state.counters["peak_rss_MB"] = peak_rss_mb();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}
BENCHMARK(BM_OrderLogLockedStorm)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace quendrix

BENCHMARK_MAIN();
