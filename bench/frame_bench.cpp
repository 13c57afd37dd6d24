// Time to build one frame of the main screen (App::draw into a 200 x 50
// buffer) with 10, 1,000 and 10,000 orders and positions.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>

#include "app/app.h"

namespace {

using quendrix::App;
using quendrix::Order;
using quendrix::OrderLeg;
using quendrix::Position;

// Every third order opens, every third closes (both filled), the rest work.
App app_with(std::size_t n) {
  App app;
  app.active_symbol = "SYM1";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string symbol = fmt::format("SYM{}", i % 50);
    app.app_state.positions.push_back(
        Position{.quantity = static_cast<double>(i % 7) - 3, .cost = 100.0 + i, .symbol = symbol});
    Order order;
    order.orderId = fmt::format("O{}", i);
    order.instrument = symbol;
    order.side = i % 2 ? "BUY" : "SELL";
    order.type = "LIMIT";
    order.quantity = 10;
    order.limitPrice = 100.5;
    order.transactionTime =
        fmt::format("2024-05-01T{:02}:{:02}:{:02}Z", i / 3600 % 24, i / 60 % 60, i % 60);
    const bool filled = i % 3 != 2;
    order.status = filled ? "FILLED" : "WORKING";
    order.legs =
        std::vector<OrderLeg>{OrderLeg{.positionEffect = i % 3 == 0 ? "OPENING" : "CLOSING"}};
    if (filled) {
      order.filledQuantity = 10;
      order.averagePrice = 100.0 + static_cast<double>(i % 11);
    }
    app.order_map.merge(order);
  }
  app.positions_table.selected = n / 2;
  app.orders_table.selected = n / 2;
  return app;
}

void BM_Frame(benchmark::State& state) {
  App app = app_with(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    quendrix::term::Buffer buffer(quendrix::term::Rect{0, 0, 200, 50});
    quendrix::term::Frame frame(buffer);
    app.draw(frame);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_Frame)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per frame so that the 10,000/10 ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        per_frame_[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
  }
  void print_ratio() const {
    const auto small = per_frame_.find("BM_Frame/10");
    const auto large = per_frame_.find("BM_Frame/10000");
    if (small == per_frame_.end() || large == per_frame_.end() || small->second <= 0) return;
    fmt::print("frame time 10,000 / 10: {:.1f}x ({:.1f} us / {:.1f} us)\n",
               large->second / small->second, large->second * 1e6, small->second * 1e6);
  }

 private:
  std::map<std::string, double> per_frame_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  benchmark::Shutdown();
  return 0;
}
