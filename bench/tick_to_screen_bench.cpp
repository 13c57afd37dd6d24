// From a broker's quote to the screen: a running loop (scripted console,
// refresh_ms 100, waiting for input in real time) and a sender thread that
// puts Quote events on its event channel.
//
//   BM_TickToScreen/<orders>   one quote, then the time until the console
//                              receives a frame showing its bid
//   BM_TickStorm               1,000 quotes a second for 5 s at 10,000
//                              orders: the UI thread's CPU as a share of one
//                              core, and frames drawn per second
//   BM_OrderFloodToScreen      100,000 new working orders, one to an event,
//                              queued at once on top of 10,000: the time
//                              until a frame shows all of them

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/loop/run_loop.h"
#include "sample_orders.h"
#include "scripted_console.h"
#include "term/terminal.h"

namespace {

using namespace quendrix;
using Clock = std::chrono::steady_clock;

constexpr const char* kSymbol = "SYM0";

App app_with(std::size_t orders) {
  App app = App::create(Config{}, AppServices{});
  app.refresh_ms = 100;
  AccountInfo account{.id = "ACC-1", .accountCode = "ACC-1", .paperMoney = true};
  app.app_state.apply(StateEvent::Accounts{{account}, account});
  app.app_state.apply(StateEvent::Positions{"ACC-1", bench::sample_positions(40)});
  app.app_state.apply(StateEvent::Orders{"ACC-1", bench::sample_orders(orders)});
  app.active_symbol = kSymbol;
  app.merge_orders();
  app.select_order_row(orders / 2);
  return app;
}

StateEvent quote_with_bid(double bid) {
  return StateEvent::PriceUpdate{Quote{.bid = bid, .ask = bid + 0.5, .symbol = kSymbol}};
}

double thread_cpu_seconds(pthread_t thread) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The loop on a thread of its own, as the program's main thread runs it.
class RunningLoop {
 public:
  explicit RunningLoop(std::size_t orders) : app_(app_with(orders)) {
    auto [sender, receiver] = make_event_channel();
    events_.emplace(std::move(sender));
    app_.event_rx = std::move(receiver);
    console_.wait_for_real(true);
    console_.set_size({200, 50});
    console_.on_draw([this](const term::Buffer& frame) {
      ++frames_;
      std::lock_guard lock(wanted_mutex_);
      if (wanted_.empty() || shown_.load()) return;
      if (frame.find(wanted_)) {
        shown_at_ = Clock::now();
        shown_.store(true);
      }
    });
    thread_ = std::thread([this] {
      term::Terminal terminal(console_);
      while (!stop_.load()) {
        if (auto quit = run_pass(app_, terminal, console_); !quit || *quit) break;
      }
    });
    // The first passes merge the orders and paint the whole screen.
    while (frames_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~RunningLoop() {
    stop_.store(true);
    (void)events_->send(StateEvent::Tick{});  // ends the wait
    thread_.join();
  }

  // Sends a quote and waits until a frame shows it; the time between.
  std::chrono::nanoseconds tick_to_screen(double bid) {
    std::vector<StateEvent> events;
    events.push_back(quote_with_bid(bid));
    // The quote line shows the bid as its shortest text, the ask after it.
    return send_until_shown(std::move(events), fmt::format("Bid {}  Ask", bid));
  }
  // Sends the events at once and waits until a frame shows `text`.
  std::chrono::nanoseconds send_until_shown(std::vector<StateEvent> events, std::string text) {
    shown_.store(false);
    {
      std::lock_guard lock(wanted_mutex_);
      wanted_ = std::move(text);
    }
    const auto sent = Clock::now();
    for (auto& event : events) (void)events_->send(std::move(event));
    while (!shown_.load()) std::this_thread::yield();
    return shown_at_ - sent;
  }
  void send(double bid) { (void)events_->send(quote_with_bid(bid)); }
  std::size_t frames() const { return frames_.load(); }
  double cpu_seconds() { return thread_cpu_seconds(thread_.native_handle()); }

 private:
  App app_;
  testing::ScriptedConsole console_;
  std::optional<EventSender> events_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> frames_{0};
  std::mutex wanted_mutex_;
  std::string wanted_;
  std::atomic<bool> shown_{false};
  Clock::time_point shown_at_;
};

std::mutex samples_mutex;
std::vector<double> samples_us;  // of the 10,000-order case, every repetition

void BM_TickToScreen(benchmark::State& state) {
  const auto orders = static_cast<std::size_t>(state.range(0));
  RunningLoop loop(orders);
  double bid = 1000;
  for (auto _ : state) {
    // A pause as between real ticks, so that each finds the loop waiting.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
    const auto took = loop.tick_to_screen(bid += 1);
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    if (orders == 10'000) {
      std::lock_guard lock(samples_mutex);
      samples_us.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
  }
}
BENCHMARK(BM_TickToScreen)
    ->Arg(10)
    ->Arg(10'000)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TickStorm(benchmark::State& state) {
  RunningLoop loop(10'000);
  for (auto _ : state) {
    const double cpu_before = loop.cpu_seconds();
    const std::size_t frames_before = loop.frames();
    const auto start = Clock::now();
    double bid = 2000;
    for (int i = 0; i < 5'000; ++i) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
      loop.send(bid += 0.01);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last frame
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["ui_cpu_percent"] = (loop.cpu_seconds() - cpu_before) / seconds * 100;
    state.counters["frames_per_s"] = static_cast<double>(loop.frames() - frames_before) / seconds;
  }
}
BENCHMARK(BM_TickStorm)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A platform flooding the terminal with new orders: how long until the
// screen has caught up with all of them.
void BM_OrderFloodToScreen(benchmark::State& state) {
  constexpr std::size_t kHeld = 10'000;
  constexpr std::size_t kFlood = 100'000;
  std::size_t held = kHeld;
  RunningLoop loop(kHeld);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<StateEvent> events;
    events.reserve(kFlood);
    // New working orders (every third sample order is one), each pushed alone.
    for (std::size_t i = 0; i < kFlood; ++i, ++held) {
      events.push_back(StateEvent::Orders{"ACC-1", {bench::sample_order(held * 3 + 2)}});
    }
    const double cpu_before = loop.cpu_seconds();
    const std::size_t frames_before = loop.frames();
    state.ResumeTiming();
    const auto took = loop.send_until_shown(std::move(events), fmt::format("Orders ({})", held));
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    state.counters["ui_cpu_s"] = loop.cpu_seconds() - cpu_before;
    state.counters["frames"] = static_cast<double>(loop.frames() - frames_before);
  }
}
BENCHMARK(BM_OrderFloodToScreen)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void print_percentiles() {
  std::vector<double> s = samples_us;
  if (s.empty()) return;
  std::sort(s.begin(), s.end());
  const auto at = [&](double q) {
    return s[std::min(s.size() - 1, static_cast<std::size_t>(std::ceil(q * s.size())) - 1)];
  };
  fmt::print(
      "\nBM_TickToScreen/10000 over {} samples: median {:.1f} us, p99 {:.1f} us "
      "(goal: median <= 1000 us, p99 <= 5000 us) {}\n",
      s.size(), at(0.5), at(0.99), at(0.5) <= 1000 && at(0.99) <= 5000 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_percentiles();
  benchmark::Shutdown();
  return 0;
}
