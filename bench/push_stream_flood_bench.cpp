// How fast the push reader passes on a flood of tiny messages: the fake
// platform writes one-quote frames as fast as the socket takes them, the
// reader thread turns each into an event, and the benchmark takes them off
// the channel. items_per_second is events per second over a real socket,
// fake included (it shares the machine).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "dxtrade/push/push_snapshot.h"
#include "dxtrade/push/push_stream.h"
#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/push_floods.h"

namespace quendrix::dxtrade {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kEventsPerIteration = 10'000;

// Longer than any run: the flood stops early once the reader goes.
constexpr auto kFloodLasting = 1h;

void BM_PushTinyMessageFlood(benchmark::State& bench_state) {
  testing::FakePlatform platform;
  platform.set_push_script(
      {testing::message_flood(R"({"type":"QUOTE","body":[{"symbol":"A"}]})", kFloodLasting)});
  PushConnectOptions options;
  // No snapshot to wait for: the flood starts at once.
  options.timings =
      SnapshotTimings{.read_timeout = 10ms, .accounts_window = 0ms, .settle_window = 0ms};
  auto snapshot = connect_ws(platform.base_url(), "", options);
  if (!snapshot) {
    bench_state.SkipWithError(snapshot.error().display().c_str());
    return;
  }
  auto stream = start_stream(std::move(snapshot->connection), 30s);
  if (!stream) {
    bench_state.SkipWithError(stream.error().display().c_str());
    return;
  }
  std::optional<EventReceiver> events(std::move(stream->events));
  for (auto _ : bench_state) {
    std::size_t received = 0;
    while (received < kEventsPerIteration) {
      if (!std::holds_alternative<StateEvent>(events->recv_for(1s))) {
        bench_state.SkipWithError("the flood stopped coming through");
        break;
      }
      ++received;
    }
  }
  bench_state.SetItemsProcessed(
      static_cast<std::int64_t>(bench_state.iterations() * kEventsPerIteration));
  events.reset();  // the reader sees the terminal gone and ends
  stream->thread.join();
}
BENCHMARK(BM_PushTinyMessageFlood)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quendrix::dxtrade

BENCHMARK_MAIN();
