// Time to paint one frame of the main screen (App::draw into a 200 x 50
// buffer, cleared first as the terminal clears it) with 10, 1,000 and 10,000
// orders and positions, the orders table focused. This is the paint alone;
// bench/loop_pass_bench times whole passes of the run loop.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/app.h"
#include "median_reporter.h"
#include "sample_orders.h"

namespace {

using quendrix::App;

App app_with(std::size_t n) {
  App app;
  app.active_symbol = quendrix::bench::symbol_of(1);
  app.app_state.positions = quendrix::bench::sample_positions(n);
  for (const auto& order : quendrix::bench::sample_orders(n)) app.order_map.merge(order);
  app.focus = quendrix::Focus::Orders;
  app.select_position_row(n / 2);
  app.select_order_row(n / 2);
  return app;
}

void BM_Frame(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  App app = app_with(n);
  quendrix::term::Buffer buffer(quendrix::term::Rect{0, 0, 200, 50});
  for (auto _ : state) {
    buffer.reset();
    quendrix::term::Frame frame(buffer);
    app.draw(frame);
    benchmark::DoNotOptimize(buffer);
  }
  // The frame must show the whole order list, or the timing means nothing.
  if (!buffer.find(fmt::format(" Orders ({}) ", n))) state.SkipWithError("the frame is incomplete");
}
BENCHMARK(BM_Frame)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quendrix::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto small = reporter.median_us("BM_Frame/10");
  const auto large = reporter.median_us("BM_Frame/10000");
  if (small && large && *small > 0) {
    fmt::print("frame time 10,000 / 10 (medians): {:.1f}x ({:.1f} us / {:.1f} us)\n",
               *large / *small, *large, *small);
  }
  benchmark::Shutdown();
  return 0;
}
