// How fast the store takes a push burst: one Orders event of 1,000 orders,
// 100,000 quote updates over 100 symbols and 200,000 over as many symbols,
// and a small Positions event among few or many instruments.
// items_per_second is events per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "median_reporter.h"
#include "state/app_state.h"

namespace quendrix {
namespace {

Order realistic_order(int i) {
  Order o;
  o.account = "ACC-1";
  o.orderId = std::to_string(100000 + i);
  o.version = 3;
  o.type = "LIMIT";
  o.instrument = "SYM" + std::to_string(i % 100);
  o.status = i % 3 == 0 ? "COMPLETED" : "WORKING";
  o.side = i % 2 == 0 ? "BUY" : "SELL";
  o.tif = "DAY";
  o.legs = std::vector<OrderLeg>{OrderLeg{.instrument = o.instrument,
                                          .positionEffect = "OPENING",
                                          .price = 101.25,
                                          .legRatio = 1,
                                          .quantity = 100,
                                          .filledQuantity = 0,
                                          .remainingQuantity = 100,
                                          .averagePrice = std::nullopt}};
  o.issueTime = "2026-12-15T09:30:00Z";
  o.transactionTime = "2026-12-15T09:30:01Z";
  o.orderChainId = std::to_string(900000 + i);
  o.quantity = 100;
  o.limitPrice = 101.25;
  o.filledQuantity = 0;
  o.remainingQuantity = 100;
  return o;
}

AppState store_with_account() {
  AppState state = AppState::create();
  AccountInfo account;
  account.id = "ACC-1";
  state.apply(StateEvent::Accounts{{account}, account});
  return state;
}

void BM_ApplyOrdersOf1000(benchmark::State& bench) {
  std::vector<Order> orders;
  for (int i = 0; i < 1000; ++i) orders.push_back(realistic_order(i));
  AppState state = store_with_account();
  for (auto _ : bench) {
    bench.PauseTiming();
    StateEvent event = StateEvent::Orders{"ACC-1", orders};
    bench.ResumeTiming();
    state.apply(std::move(event));
    benchmark::DoNotOptimize(state.orders.data());
  }
  bench.SetItemsProcessed(bench.iterations());
  bench.counters["orders_per_second"] = benchmark::Counter(
      1000.0 * static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyOrdersOf1000);

// Each iteration applies every quote, one event each, to a store of its own.
void apply_each_to_a_new_store(benchmark::State& bench, const std::vector<Quote>& quotes) {
  for (auto _ : bench) {
    bench.PauseTiming();
    AppState state = store_with_account();
    std::vector<StateEvent> events;
    events.reserve(quotes.size());
    for (const auto& q : quotes) events.emplace_back(StateEvent::PriceUpdate{q});
    bench.ResumeTiming();
    for (auto& event : events) state.apply(std::move(event));
    benchmark::DoNotOptimize(state.quotes.size());
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(quotes.size()));
}

void BM_ApplyPriceUpdates100kOver100Symbols(benchmark::State& bench) {
  constexpr int kEvents = 100'000;
  std::vector<Quote> quotes;
  quotes.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    const double price = 100.0 + (i % 977) * 0.01;
    Quote q{.symbol = "SYM" + std::to_string(i % 100)};
    switch (i % 3) {
      case 0:
        q.bid = price;
        q.ask = price + 0.01;
        break;
      case 1:
        q.last = price;
        q.time = 1'765'800'000'000 + i;
        break;
      default:
        q.ask = price + 0.02;
        break;
    }
    quotes.push_back(std::move(q));
  }
  apply_each_to_a_new_store(bench, quotes);
}
BENCHMARK(BM_ApplyPriceUpdates100kOver100Symbols)->Unit(benchmark::kMillisecond);

// 200,000 quotes, each of a symbol of its own: past the bound of held
// symbols every update also drops the least recent, at the same cost per
// quote as updates of a few symbols.
void BM_ApplyPriceUpdatesOf200kDistinctSymbols(benchmark::State& bench) {
  constexpr int kEvents = 200'000;
  std::vector<Quote> quotes;
  quotes.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    quotes.push_back(Quote{.bid = 100.0, .ask = 100.01, .symbol = "SYM" + std::to_string(i)});
  }
  apply_each_to_a_new_store(bench, quotes);
}
BENCHMARK(BM_ApplyPriceUpdatesOf200kDistinctSymbols)->Unit(benchmark::kMillisecond);

// 50,000 positions without symbols against 50,000 known instruments: each
// position finds its symbol by instrument id.
void BM_ApplyPositionsOf50kOver50kInstruments(benchmark::State& bench) {
  constexpr int kCount = 50'000;
  std::vector<Instrument> instruments;
  std::vector<Position> positions;
  for (int i = 0; i < kCount; ++i) {
    instruments.push_back(Instrument{.id = std::to_string(i), .symbol = "SYM" + std::to_string(i)});
    Position p;
    p.positionKey = PositionKey{.instrumentId = std::to_string(kCount - 1 - i)};
    positions.push_back(std::move(p));
  }
  AppState state = store_with_account();
  state.apply(StateEvent::Instruments{instruments});
  for (auto _ : bench) {
    bench.PauseTiming();
    StateEvent event = StateEvent::Positions{"ACC-1", positions};
    bench.ResumeTiming();
    state.apply(std::move(event));
    benchmark::DoNotOptimize(state.positions.data());
  }
}
BENCHMARK(BM_ApplyPositionsOf50kOver50kInstruments)->Unit(benchmark::kMillisecond);

// One instrument update against 50,000 held: the cost of the one instrument,
// not of the list.
void BM_ApplyOneInstrumentOver50k(benchmark::State& bench) {
  constexpr int kCount = 50'000;
  std::vector<Instrument> instruments;
  for (int i = 0; i < kCount; ++i) {
    instruments.push_back(Instrument{.id = std::to_string(i), .symbol = "SYM" + std::to_string(i)});
  }
  AppState state = store_with_account();
  state.apply(StateEvent::Instruments{instruments});
  int next = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    StateEvent event = StateEvent::Instruments{{instruments[(next++ * 7919) % kCount]}};
    bench.ResumeTiming();
    state.apply(std::move(event));
    benchmark::DoNotOptimize(state.instruments.data());
  }
}
BENCHMARK(BM_ApplyOneInstrumentOver50k)->Unit(benchmark::kMicrosecond);

// One Positions event of 16 positions that name their instrument by id only,
// against a store holding Arg instruments: a push costs by what it carries,
// so both sizes should take about as long.
void BM_PositionsAmongInstruments(benchmark::State& bench) {
  const auto count = static_cast<int>(bench.range(0));
  std::vector<Instrument> instruments;
  instruments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    instruments.push_back(Instrument{.id = std::to_string(i), .symbol = "SYM" + std::to_string(i)});
  }
  std::vector<Position> positions;
  for (int i = 0; i < 16; ++i) {
    Position p;
    p.positionKey = PositionKey{.instrumentId = std::to_string(i * (count / 16))};
    positions.push_back(std::move(p));
  }
  AppState state = store_with_account();
  state.apply(StateEvent::Instruments{std::move(instruments)});
  // The copy of 16 positions is timed too: pausing the clock would cost more.
  for (auto _ : bench) {
    state.apply(StateEvent::Positions{"ACC-1", positions});
    benchmark::DoNotOptimize(state.positions.data());
  }
}
BENCHMARK(BM_PositionsAmongInstruments)
    ->Arg(1'000)
    ->Arg(150'000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quendrix

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quendrix::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto few = reporter.median_us("BM_PositionsAmongInstruments/1000");
  const auto many = reporter.median_us("BM_PositionsAmongInstruments/150000");
  if (few && many && *few > 0) {
    fmt::print(
        "positions push among 150,000 / 1,000 instruments (medians): {:.1f}x ({:.2f} us / "
        "{:.2f} us)\n",
        *many / *few, *many, *few);
  }
  benchmark::Shutdown();
  return 0;
}
