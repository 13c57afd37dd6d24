// Typed read of an ORDERS body against a bare nlohmann parse of the same text.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json_parse.h"
#include "records/order_json.h"

namespace {

std::string orders_body(int count) {
  std::string body = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) body += ',';
    const bool buy = i % 2 == 0;
    body += fmt::format(
        R"({{"account":"default:dxtrade-demo-{}","orderId":{},"orderCode":"OC{}","version":{},)"
        R"("clientOrderId":"web-{}-a7f3","actionCode":"NEW","legCount":1,"type":"LIMIT",)"
        R"("instrument":"AAPL","status":"{}","finalStatus":{},"side":"{}","tif":"GTC",)"
        R"("legs":[{{"instrument":"AAPL","positionEffect":"{}","price":{:.2f},"legRatio":1,)"
        R"("quantity":{},"filledQuantity":{},"remainingQuantity":{},"averagePrice":{:.4f}}}],)"
        R"("orderChainId":{},"quantity":{},"limitPrice":{:.2f},"averagePrice":{:.4f},)"
        R"("filledQuantity":{},"remainingQuantity":{},"timeInForce":"GTC",)"
        R"("instruments":{{"AAPL":{{"id":{},"type":"STOCK","currency":"USD"}}}},)"
        R"("createdTime":{},"modifiedTime":{},"lastFillTime":{},"expireDate":null,)"
        R"("cashOrderQuantity":null,"description":"Limit order \"{}\" \u00e9"}})",
        i % 3, 900000 + i, i, i % 5 + 1, i, i % 4 == 0 ? "FILLED" : "WORKING",
        i % 4 == 0 ? "true" : "false", buy ? "BUY" : "SELL", buy ? "OPENING" : "CLOSING",
        180.0 + i * 0.01, 100 + i, i % 100, 100 - i % 100, 180.0 + i * 0.013, 5000000 + i,
        buy ? 100 + i : -(100 + i), 180.0 + i * 0.01, 180.0 + i * 0.013, i % 100, 100 - i % 100,
        3000 + i % 7, 1700000000000 + i * 1000, 1700000000500 + i * 1000, 1700000000900 + i * 1000,
        i);
  }
  body += ']';
  return body;
}

const std::string& body() {
  static const std::string text = orders_body(1000);
  return text;
}

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(body());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMicrosecond);

void BM_ParseJson(benchmark::State& state) {
  for (auto _ : state) {
    auto value = quendrix::parse_json(body());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMicrosecond);

// What the push reader does per ORDERS message: parse the body, read the orders.
void BM_ParseAndOrdersFromJson(benchmark::State& state) {
  for (auto _ : state) {
    auto value = quendrix::parse_json(body());
    auto orders = quendrix::orders_from_json(std::move(*value));
    if (!orders || orders->size() != 1000) state.SkipWithError("orders did not read");
    benchmark::DoNotOptimize(orders);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}
BENCHMARK(BM_ParseAndOrdersFromJson)->Unit(benchmark::kMicrosecond);

// The typed read alone, on a tree parsed outside the timed region.
void BM_OrdersFromJsonOnly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto value = quendrix::parse_json(body());
    state.ResumeTiming();
    auto orders = quendrix::orders_from_json(std::move(*value));
    benchmark::DoNotOptimize(orders);
    state.PauseTiming();
    orders = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OrdersFromJsonOnly)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double bare = times_["BM_NlohmannParse"];
    if (bare <= 0) return;
    auto ratio = [&](const char* name) {
      fmt::print("{:<28} {:10.1f} us  ratio to bare parse {:.2f}x\n", name, times_[name],
                 times_[name] / bare);
    };
    fmt::print("\nbody: 1000 orders, {} bytes\n", body().size());
    ratio("BM_NlohmannParse");
    ratio("BM_ParseJson");
    ratio("BM_ParseAndOrdersFromJson");
    ratio("BM_OrdersFromJsonOnly");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
