// One whole pass of the run loop, as App::run makes it: connect result,
// events drained and applied, order map merge, gone selections dropped,
// draw, the console's diff and flush, and the input check, on the real
// console over a pseudo-terminal of 200 x 50.
//
//   BM_LoopPass/<orders>/<focus>              at rest: no event arrives
//   BM_LoopPassOrdersEvent/<orders>/<focus>   one Orders event per pass
// focus 0 is the positions table, 1 the orders table. The event updates one
// order to a newer time, so it moves to the top of the orders table.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/loop/run_loop.h"
#include "median_reporter.h"
#include "sample_orders.h"
#include "term/ncurses_console.h"
#include "term/terminal.h"

namespace {

using namespace quendrix;

constexpr std::uint16_t kWidth = 200;
constexpr std::uint16_t kHeight = 50;
constexpr std::size_t kPositions = 40;

// A pseudo-terminal whose far end is read and thrown away, as a terminal
// emulator would read it, counting the bytes.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    winsize size{};
    size.ws_col = kWidth;
    size.ws_row = kHeight;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        bytes_ += static_cast<std::size_t>(n);
      }
    });
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (reader_.joinable()) reader_.join();  // the read fails once the slave is gone
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool open() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  std::size_t bytes() const { return bytes_.load(); }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<std::size_t> bytes_{0};
};

App app_with(std::size_t orders, bool orders_focused) {
  App app = App::create(Config{}, AppServices{});
  app.refresh_ms = 0;  // the pass checks for input without waiting
  AccountInfo account{.id = "ACC-1", .accountCode = "ACC-1", .paperMoney = true};
  app.app_state.apply(StateEvent::Accounts{{account}, account});
  app.app_state.apply(StateEvent::AccountMetrics{AccountMetrics{.openPl = -12.5,
                                                                .equity = 100'000,
                                                                .initialMargin = 2'500,
                                                                .stockBuyingPower = 200'000,
                                                                .dayClosedPl = 310},
                                                 "ACC-1"});
  app.app_state.apply(StateEvent::Positions{"ACC-1", bench::sample_positions(kPositions)});
  app.app_state.apply(StateEvent::Orders{"ACC-1", bench::sample_orders(orders)});
  for (std::size_t i = 0; i < 50; ++i) {
    app.app_state.apply(StateEvent::PriceUpdate{Quote{
        .bid = 100.0 + i, .ask = 100.1 + i, .last = 100.05 + i, .symbol = bench::symbol_of(i)}});
  }
  app.focus = orders_focused ? Focus::Orders : Focus::Positions;
  app.merge_orders();
  app.select_position_row(kPositions / 2);
  app.select_order_row(orders / 2);
  return app;
}

// The order at `index` filled (or working again) at a time after every other.
StateEvent order_update(std::size_t orders, std::size_t pass) {
  const std::size_t index = pass * 7919 % orders;
  Order order = bench::sample_order(index);
  order.status = pass % 2 ? "WORKING" : "FILLED";
  order.transactionTime = bench::session_time(orders + 1 + pass);
  return StateEvent::Orders{"ACC-1", {std::move(order)}};
}

// Waits until the reader has taken everything written so far.
void settle(const PseudoTerminal& pty) {
  for (std::size_t seen = pty.bytes();;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (pty.bytes() == seen) return;
    seen = pty.bytes();
  }
}

void loop_pass(benchmark::State& state, bool with_event) {
  ::setenv("TERM", "xterm-256color", 1);
  PseudoTerminal pty;
  if (!pty.open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  auto console = term::open_ncurses_console(
      term::NcursesOptions{.input_fd = pty.slave(), .output_fd = pty.slave()});
  if (!console) {
    state.SkipWithError(console.error().message.c_str());
    return;
  }
  const auto orders = static_cast<std::size_t>(state.range(0));
  App app = app_with(orders, state.range(1) == 1);
  auto [events, receiver] = make_event_channel();
  app.event_rx = std::move(receiver);
  term::Terminal terminal(**console);
  // The first pass merges the initial orders and paints the whole screen.
  if (!run_pass(app, terminal, **console)) {
    state.SkipWithError("the first pass failed");
    return;
  }
  settle(pty);
  std::size_t pass = 0;
  const std::size_t bytes_before = pty.bytes();
  for (auto _ : state) {
    if (with_event) (void)events.send(order_update(orders, ++pass));
    const auto quit = run_pass(app, terminal, **console);
    if (!quit || *quit) {
      state.SkipWithError("a pass failed");
      break;
    }
  }
  settle(pty);
  const std::size_t written = pty.bytes() - bytes_before;
  (void)(*console)->restore();
  state.counters["rows"] = static_cast<double>(app.order_map.size());
  state.counters["tty_bytes_per_pass"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kAvgIterations);
}

void BM_LoopPass(benchmark::State& state) { loop_pass(state, false); }
void BM_LoopPassOrdersEvent(benchmark::State& state) { loop_pass(state, true); }

void cases(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{10, 1000, 10000}, {0, 1}})
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_LoopPass)->Apply(cases);
BENCHMARK(BM_LoopPassOrdersEvent)->Apply(cases);

// Each 10,000-order case against the goal: under 1 ms and at most 20 times
// its 10-order case.
void print_goals(const bench::MedianReporter& reporter) {
  fmt::print("\nmedians against the goal (10,000 orders: < 1000 us and <= 20x 10 orders)\n");
  for (const char* name : {"BM_LoopPass", "BM_LoopPassOrdersEvent"}) {
    for (int focus : {0, 1}) {
      const auto large = reporter.median_us(fmt::format("{}/10000/{}", name, focus));
      const auto small = reporter.median_us(fmt::format("{}/10/{}", name, focus));
      if (!large || !small || *small <= 0) continue;
      const double ratio = *large / *small;
      fmt::print("  {}/10000/{}: {:8.1f} us ({:.2f} of 1 ms), {:5.1f}x of {:6.1f} us  {}\n", name,
                 focus, *large, *large / 1000.0, ratio, *small,
                 *large < 1000.0 && ratio <= 20.0 ? "met" : "MISSED");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_goals(reporter);
  benchmark::Shutdown();
  return 0;
}
