// Typed read of an ORDERS body against a bare nlohmann parse of the same text.
// The body carries every field the screen shows and sorts by, over fifty symbols.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include <nlohmann/json.hpp>

#include "json/json_parse.h"
#include "median_reporter.h"
#include "records/order_json.h"
#include "sample_orders.h"

namespace {

// Builds a JSON array of `count` orders in one string, one format call per element, with fields
// that vary by index so that no two records repeat. For example, i = 4 gives a BUY with status
// FILLED, finalStatus true (4 % 4 == 0), version 5 (4 % 5 + 1), filledQuantity 4,
// remainingQuantity 96 and order quantity 104. i = 5 gives a WORKING SELL with quantity -105.
std::string orders_body(int count) {
  std::string body = "[";
  for (int i = 0; i < count; ++i) {
    // A comma goes before every element but the first, so there is no trailing comma, and a count
    // of 0 gives "[]".
    if (i > 0) body += ',';
    const bool buy = i % 2 == 0;
    const std::string symbol = quendrix::bench::symbol_of(static_cast<std::size_t>(i));
    const auto n = static_cast<std::size_t>(i);
    body += fmt::format(
        R"({{"account":"default:dxtrade-demo-{}","orderId":{},"orderCode":"OC{}","version":{},)"
        R"("clientOrderId":"web-{}-a7f3","actionCode":"NEW","legCount":1,"type":"LIMIT",)"
        R"("instrument":"{}","status":"{}","finalStatus":{},"side":"{}","tif":"GTC",)"
        R"("legs":[{{"instrument":"{}","positionEffect":"{}","price":{:.2f},"legRatio":1,)"
        R"("quantity":{},"filledQuantity":{},"remainingQuantity":{},"averagePrice":{:.4f}}}],)"
        R"("issueTime":"{}","transactionTime":"{}",)"
        R"("orderChainId":{},"quantity":{},"limitPrice":{:.2f},"averagePrice":{:.4f},)"
        R"("filledQuantity":{},"remainingQuantity":{},"timeInForce":"GTC",)"
        R"("instruments":{{"{}":{{"id":{},"type":"STOCK","currency":"USD"}}}},)"
        R"("createdTime":{},"modifiedTime":{},"lastFillTime":{},"expireDate":null,)"
        R"("cashOrderQuantity":null,"description":"Limit order \"{}\" \u00e9"}})",
        i % 3, 900000 + i, i, i % 5 + 1, i, symbol, i % 4 == 0 ? "FILLED" : "WORKING",
        i % 4 == 0 ? "true" : "false", buy ? "BUY" : "SELL", symbol, buy ? "OPENING" : "CLOSING",
        180.0 + i * 0.01, 100 + i, i % 100, 100 - i % 100, 180.0 + i * 0.013,
        quendrix::bench::session_time(n), quendrix::bench::session_time(n + 1), 5000000 + i,
        buy ? 100 + i : -(100 + i), 180.0 + i * 0.01, 180.0 + i * 0.013, i % 100, 100 - i % 100,
        symbol, 3000 + i % 50, 1700000000000 + i * 1000, 1700000000500 + i * 1000,
        1700000000900 + i * 1000, i);
  }
  body += ']';
  return body;
}

// The body's size and the count every benchmark checks its result against, so changing it changes
// both together.
constexpr std::size_t kOrders = 1000;

// Built on the first call, held in a function-local static and returned by reference, so every
// benchmark reads the same bytes.
const std::string& body() {
  static const std::string text = orders_body(static_cast<int>(kOrders));
  return text;
}

// The baseline: a plain nlohmann parse of the same text. print_ratios divides every other median
// by this one.
void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(body());
    // SkipWithError marks the run as errored, so MedianReporter records no median for it and
    // print_ratios leaves it out.
    if (!value.is_array() || value.size() != kOrders) state.SkipWithError("the body did not parse");
    benchmark::DoNotOptimize(value);
  }
  // Bytes per pass times passes, which gives the bytes-per-second column.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_NlohmannParse)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The project's own parse into its tree, with no typed read of the orders.
void BM_ParseJson(benchmark::State& state) {
  for (auto _ : state) {
    auto value = quendrix::parse_json(body());
    if (!value) state.SkipWithError("the body did not parse");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What the push reader does per ORDERS message: parse the body, read the orders.
void BM_ParseAndOrdersFromJson(benchmark::State& state) {
  for (auto _ : state) {
    auto value = quendrix::parse_json(body());
    if (!value) {
      state.SkipWithError("the body did not parse");
      // Breaks rather than continuing, because there is no tree to read.
      break;
    }
    // The tree is moved into the read, so each pass must parse again. The count check catches a
    // read that drops elements.
    auto orders = quendrix::orders_from_json(std::move(*value));
    if (!orders || orders->size() != kOrders) state.SkipWithError("orders did not read");
    benchmark::DoNotOptimize(orders);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParseAndOrdersFromJson)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The typed read alone, on a tree parsed outside the timed region.
void BM_OrdersFromJsonOnly(benchmark::State& state) {
  for (auto _ : state) {
    // The parse runs with the timer paused, so only orders_from_json is measured.
    state.PauseTiming();
    auto value = quendrix::parse_json(body());
    if (!value) {
      state.SkipWithError("the body did not parse");
      break;
    }
    state.ResumeTiming();
    auto orders = quendrix::orders_from_json(std::move(*value));
    benchmark::DoNotOptimize(orders);
    if (!orders || orders->size() != kOrders) state.SkipWithError("orders did not read");
    state.PauseTiming();
    // Frees the read orders while the timer is paused. Otherwise their destruction at the end of
    // the pass would land inside the timed region.
    orders = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OrdersFromJsonOnly)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Returns early when the baseline errored or is zero, since every ratio divides by it. A benchmark
// without a median is simply skipped.
void print_ratios(const quendrix::bench::MedianReporter& reporter) {
  const auto bare = reporter.median_us("BM_NlohmannParse");
  if (!bare || *bare <= 0) return;
  fmt::print("\nbody: {} orders, {} bytes; medians\n", kOrders, body().size());
  for (const char* name :
       {"BM_NlohmannParse", "BM_ParseJson", "BM_ParseAndOrdersFromJson", "BM_OrdersFromJsonOnly"}) {
    if (const auto time = reporter.median_us(name)) {
      fmt::print("{:<28} {:10.1f} us  ratio to bare parse {:.2f}x\n", name, *time, *time / *bare);
    }
  }
}

}  // namespace

// Runs with MedianReporter rather than BENCHMARK_MAIN, so the medians are still available for
// print_ratios after the run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quendrix::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
