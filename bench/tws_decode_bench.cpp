// Decoding TWS order traffic (openOrder + orderStatus frames, as TWS sends
// them for a busy account) against only splitting the same bytes at the NULs.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "median_reporter.h"
#include "tws/frame_splitter.h"
#include "tws/incoming.h"
#include "tws_message_writer.h"

namespace {

using namespace quendrix;

constexpr int kServerVersion = 176;
constexpr int kFrames = 10'000;

tws::OpenOrder open_order(int i) {
  tws::OpenOrder o;
  o.order_id = 1000 + i;
  o.contract.con_id = 265598 + i % 40;
  o.contract.symbol = fmt::format("SYM{}", i % 40);
  o.contract.sec_type = "STK";
  o.contract.exchange = "SMART";
  o.contract.currency = "USD";
  o.contract.local_symbol = o.contract.symbol;
  o.contract.trading_class = "NMS";
  o.order.order_id = o.order_id;
  o.order.client_id = 2001;
  o.order.perm_id = 1376482917 + i;
  o.order.action = i % 2 == 0 ? "BUY" : "SELL";
  o.order.total_quantity = 100 + i % 7;
  o.order.order_type = i % 3 == 0 ? "MKT" : "LMT";
  if (i % 3 != 0) o.order.lmt_price = 180.0 + i * 0.01;
  o.order.tif = i % 2 == 0 ? "DAY" : "GTC";
  o.order.account = "DU1234567";
  o.state.status = i % 5 == 0 ? "Filled" : "Submitted";
  o.state.commission_currency = "USD";
  return o;
}

tws::OrderStatus order_status(int i) {
  tws::OrderStatus s;
  s.order_id = 1000 + i;
  s.status = i % 5 == 0 ? "Filled" : "Submitted";
  s.filled = i % 5 == 0 ? 100 : 0;
  s.remaining = i % 5 == 0 ? 0 : 100;
  s.avg_fill_price = i % 5 == 0 ? 180.25 : 0;
  s.perm_id = 1376482917 + i;
  s.client_id = 2001;
  return s;
}

// 10,000 frames back to back: an openOrder and its orderStatus, every
// eighth order an adaptive algo order as the TWS order ticket sends them.
const std::string& traffic() {
  static const std::string bytes = [] {
    std::string out;
    for (int i = 0; i < kFrames / 2; ++i) {
      fake_tws::OpenOrderGroups groups;
      if (i % 8 == 0) {
        groups.algo_strategy = "Adaptive";
        groups.algo_params = {{"adaptivePriority", "Normal"}};
      }
      out += fake_tws::write::open_order(kServerVersion, open_order(i), groups);
      out += fake_tws::write::order_status(kServerVersion, order_status(i));
    }
    return out;
  }();
  return bytes;
}

void BM_TwsDecode(benchmark::State& state) {
  const std::string& bytes = traffic();
  for (auto _ : state) {
    tws::FrameSplitter splitter;
    splitter.feed(bytes);
    std::size_t decoded = 0;
    while (true) {
      auto frame = splitter.next();
      if (!frame || !*frame) break;
      auto message = tws::decode_message(**frame, kServerVersion);
      benchmark::DoNotOptimize(message);
      ++decoded;
    }
    if (decoded != kFrames) state.SkipWithError("not every frame decoded");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TwsDecode)->Unit(benchmark::kMicrosecond);

// The floor: find each frame by its length and each field by its NUL.
void BM_TwsBareSplit(benchmark::State& state) {
  const std::string& bytes = traffic();
  std::vector<std::string_view> fields;
  for (auto _ : state) {
    std::size_t at = 0;
    std::size_t frames = 0;
    while (at + 4 <= bytes.size()) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) |
                                 (std::size_t{p[2]} << 8) | p[3];
      const char* field = bytes.data() + at + 4;
      const char* end = field + length;
      fields.clear();
      while (field < end) {
        const auto* nul = static_cast<const char*>(std::memchr(field, '\0', end - field));
        if (nul == nullptr) nul = end;
        fields.emplace_back(field, static_cast<std::size_t>(nul - field));
        field = nul + 1;
      }
      benchmark::DoNotOptimize(fields.data());
      at += 4 + length;
      ++frames;
    }
    if (frames != kFrames) state.SkipWithError("not every frame split");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TwsBareSplit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quendrix::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto decode = reporter.median_us("BM_TwsDecode");
  const auto split = reporter.median_us("BM_TwsBareSplit");
  if (decode && split && *split > 0) {
    fmt::print("TWS decode: median {:.1f} us, bare split {:.1f} us, ratio {:.2f} (goal <= 3)\n",
               *decode, *split, *decode / *split);
  }
  benchmark::Shutdown();
  return 0;
}
