// Time to mask one dxTrade answer body of 1 MB with a password, a CSRF
// token and a few cookie values known: plain JSON, JSON full of escapes
// (quotes, \u, percent-encoded links, HTML references), and a text that
// holds every kind of escape at every round, against a bare copy of the
// body in the same run.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "dxtrade/session/secret_mask.h"
#include "median_reporter.h"

namespace {

using quendrix::dxtrade::SecretMask;

constexpr std::size_t kBodyBytes = 1 << 20;

std::string repeated(std::string_view unit) {
  std::string body;
  body.reserve(kBodyBytes + unit.size());
  while (body.size() < kBodyBytes) body += unit;
  return body;
}

std::string body_of(int kind) {
  switch (kind) {
    case 0:
      return repeated(R"({"orderId":12345,"symbol":"AAPL","side":"BUY","quantity":100},)");
    case 1:
      return repeated(R"({"text":"say \"hi\" caf\u00e9","link":"/q?s=A%20B&amp;t=1&#34;","n":1},)");
    default:
      return repeated(R"(\\\\\\\\u0041 %252541 &amp;amp;#65; )");
  }
}

SecretMask sample_mask() {
  SecretMask mask;
  mask.add_credentials("trader", "pa\"ss\\w0rd-\xC3\xA9");
  mask.add("csrf-7f3a9c1e");
  for (int i = 0; i < 8; ++i) mask.add_cookie_value(fmt::format("cookie-value-{}", i));
  return mask;
}

void BM_Copy(benchmark::State& state) {
  const std::string body = body_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string copy = body;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_Mask(benchmark::State& state) {
  const std::string body = body_of(static_cast<int>(state.range(0)));
  const SecretMask mask = sample_mask();
  for (auto _ : state) {
    std::string masked = mask.apply(body);
    benchmark::DoNotOptimize(masked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

BENCHMARK(BM_Copy)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Mask)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quendrix::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto copy = reporter.median_us("BM_Copy/0");
  for (const char* name : {"BM_Mask/0", "BM_Mask/1", "BM_Mask/2"}) {
    const auto masked = reporter.median_us(name);
    if (copy && masked && *copy > 0)
      fmt::print("{} of 1 MB (medians): {:.0f} us, {:.1f}x a copy\n", name, *masked,
                 *masked / *copy);
  }
  benchmark::Shutdown();
  return 0;
}
