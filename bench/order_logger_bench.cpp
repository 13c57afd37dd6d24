// How fast the order log takes a storm: 300,000 orders queued for the logger
// thread's body, as single-order batches (one order update per event) and as
// one batch (a refresh), written to a fresh orders.db on disk.
// items_per_second is rows per second. The baseline drains the same queue and
// builds each order's JSON text without touching the database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "order_logger.h"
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
  auto [sender, receiver] = sync::make_channel<OrderLogMessage>();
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

}  // namespace
}  // namespace quendrix

BENCHMARK_MAIN();
