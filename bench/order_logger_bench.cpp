// How fast the order log takes a storm: 300,000 orders queued for the logger
// thread's body, as single-order batches (one order update per event) and as
// one batch (a refresh), written to a fresh orders.db on disk.
// items_per_second is rows per second. Two baselines in the same run: one
// drains the same queue and builds each order's JSON text without touching
// the database; the other is a bare SQLite loop writing the same rows (their
// JSON made beforehand) through one prepared insert, a thousand rows to a
// transaction, into a file set up as the log's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "order_log/order_logger.h"
#include "order_log/order_logger_db.h"
#include "records/order_json.h"
#include "sample_orders.h"

namespace quendrix {
namespace {

constexpr std::size_t kRows = 300'000;

// A fresh folder for each run, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quendrix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string db_path() const { return (path_ / "orders.db").string(); }

 private:
  std::filesystem::path path_;
};

OrderLogReceiver queued_storm(std::size_t orders_per_batch) {
  auto [sender, receiver] = make_order_log_queue();
  const std::vector<Order> orders = bench::sample_orders(kRows);
  for (std::size_t first = 0; first < kRows; first += orders_per_batch) {
    const auto begin = orders.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end =
        orders.begin() + static_cast<std::ptrdiff_t>(std::min(kRows, first + orders_per_batch));
    (void)sender.send(OrderLogBatch{"ACC-1", std::vector<Order>(begin, end)});
  }
  (void)sender.send(OrderLogShutdown{});
  return std::move(receiver);
}

// Single-order batches and one whole batch; each run is long, so the median
// of five single runs.
void storm_runs(benchmark::internal::Benchmark* runs) {
  runs->Arg(1)
      ->Arg(kRows)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->UseRealTime();
}

void BM_OrderLogStorm(benchmark::State& state) {
  const auto orders_per_batch = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    OrderLogReceiver receiver = queued_storm(orders_per_batch);
    state.ResumeTiming();
    if (!order_logger(dir.db_path(), std::move(receiver))) state.SkipWithError("set-up failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_OrderLogStorm)->Apply(storm_runs);

void BM_OrderLogStormBaseline(benchmark::State& state) {
  const auto orders_per_batch = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    OrderLogReceiver receiver = queued_storm(orders_per_batch);
    state.ResumeTiming();
    std::size_t bytes = 0;
    for (;;) {
      auto next = receiver.try_recv();
      if (!std::holds_alternative<OrderLogMessage>(next)) break;
      const auto* batch = std::get_if<OrderLogBatch>(&std::get<OrderLogMessage>(next));
      if (batch == nullptr) break;
      for (const Order& order : batch->orders) bytes += order_to_json(order).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_OrderLogStormBaseline)->Apply(storm_runs);

// One value of an optional column, NULL when absent.
void bind(sqlite3_stmt* insert, int index, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text64(insert, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    sqlite3_bind_null(insert, index);
  }
}
void bind(sqlite3_stmt* insert, int index, const std::optional<double>& value) {
  if (value) {
    sqlite3_bind_double(insert, index, *value);
  } else {
    sqlite3_bind_null(insert, index);
  }
}

// The same rows, written by a loop that does nothing but insert them.
bool bare_insert_loop(const std::string& path, const std::vector<Order>& orders,
                      const std::vector<std::string>& json) {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  bool ok =
      sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, kOrderLogJournalSql, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, kOrderLogCreateSql, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, kOrderLogInsertSql, -1, &insert, nullptr) == SQLITE_OK;
  for (std::size_t row = 0; ok && row < orders.size(); ++row) {
    if (row % 1000 == 0) ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    const Order& o = orders[row];
    sqlite3_bind_text64(insert, 1, "ACC-1", 5, SQLITE_TRANSIENT, SQLITE_UTF8);
    bind(insert, 2, o.orderId);
    bind(insert, 3, o.orderChainId);
    if (o.version) {
      sqlite3_bind_int64(insert, 4, *o.version);
    } else {
      sqlite3_bind_null(insert, 4);
    }
    bind(insert, 5, o.instrument);
    bind(insert, 6, o.side);
    bind(insert, 7, o.type);
    bind(insert, 8, o.status);
    sqlite3_bind_null(insert, 9);
    bind(insert, 10, o.quantity);
    bind(insert, 11, o.limitPrice);
    bind(insert, 12, o.averagePrice);
    bind(insert, 13, o.filledQuantity);
    bind(insert, 14, o.tif);
    bind(insert, 15, o.issueTime);
    bind(insert, 16, o.transactionTime);
    sqlite3_bind_text64(insert, 17, json[row].data(), json[row].size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    if (ok && (row % 1000 == 999 || row + 1 == orders.size())) {
      ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ok;
}

void BM_OrderLogStormBareSqlite(benchmark::State& state) {
  const std::vector<Order> orders = bench::sample_orders(kRows);
  std::vector<std::string> json;
  json.reserve(orders.size());
  for (const Order& order : orders) json.push_back(order_to_json(order));
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    state.ResumeTiming();
    if (!bare_insert_loop(dir.db_path(), orders, json)) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_OrderLogStormBareSqlite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
}  // namespace quendrix

BENCHMARK_MAIN();
