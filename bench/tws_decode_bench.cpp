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
#include "tws/wire_format.h"
#include "tws_message_writer.h"

namespace {

using namespace quendrix;

// This value is passed both to the writer that builds the orderStatus frames and to
// decode_message, so the decoder reads the bytes at the same version they were written for.
constexpr int kServerVersion = 176;
// This counts frames of both kinds: traffic() builds kFrames / 2 pairs, which is 5,000 openOrder
// frames and 5,000 orderStatus frames, and both benchmarks check their count against this total.
constexpr int kFrames = 10'000;

// An openOrder in the shape IB Gateway sends for a resting stock order, with
// the order's own values filled in.
std::string open_order_frame(int i) {
  // The fields are written with '|' between them and turned into NULs below. For example, i = 3
  // gives SYM3, SELL, quantity 103, an MKT order at 0.0, GTC and Submitted.
  std::string fields = fmt::format(
      "5|{}|{}|SYM{}|STK||0|?||SMART|USD|SYM{}|NMS|{}|{}|{}|{}|0.0|{}||DU1234567||0||2001|"
      "{}|0|0|0||{}.0/DU1234567/100||||||||||0||-1|0||||||2147483647|0|0|0||3|0|0||0|0||0|"
      "None||0||||?|0|0||0|0||||||0|0|0|2147483647|2147483647|||0||IB|0|0||0|0|{}|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308||||||0|0|0|None|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|"
      "1.7976931348623157E308|1.7976931348623157E308|1.7976931348623157E308|0||||0|1|0|0|0|||0||",
      1000 + i, 265598 + i % 40, i % 40, i % 40, i % 2 == 0 ? "BUY" : "SELL", 100 + i % 7,
      i % 3 == 0 ? "MKT" : "LMT", i % 3 == 0 ? 0.0 : 180.0 + i * 0.01, i % 2 == 0 ? "DAY" : "GTC",
      1376482917 + i, 1376482917 + i, i % 5 == 0 ? "Filled" : "Submitted");
  // The swap to NULs has to happen before tws::frame wraps the fields, because the frame must
  // carry the NUL-separated bytes.
  for (auto& c : fields) c = c == '|' ? '\0' : c;
  return tws::frame(fields);
}

// This matches the openOrder frame of the same i: it has the same order id and perm id, and it
// picks Filled or Submitted the same way. Every fifth order is filled 100 with 0 remaining.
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

// 10,000 frames back to back: an openOrder and its orderStatus each.
const std::string& traffic() {
  // The bytes are built once, on the first call, and both benchmarks share them. Each benchmark
  // calls traffic() before its timed loop, so building the bytes is never timed.
  static const std::string bytes = [] {
    std::string out;
    for (int i = 0; i < kFrames / 2; ++i) {
      out += open_order_frame(i);
      out += testing::fake_tws::write::order_status(kServerVersion, order_status(i));
    }
    return out;
  }();
  return bytes;
}

void BM_TwsDecode(benchmark::State& state) {
  const std::string& bytes = traffic();
  for (auto _ : state) {
    // A fresh splitter each round keeps what was left from the previous pass from mixing with the
    // new bytes.
    tws::FrameSplitter splitter;
    splitter.feed(bytes);
    std::size_t decoded = 0;
    while (true) {
      auto frame = splitter.next();
      // Decoding ends on the first call that yields no frame or an empty one. The count checked
      // below tells whether every frame came through.
      if (!frame || !*frame) break;
      auto message = tws::decode_message(**frame, kServerVersion);
      benchmark::DoNotOptimize(message);
      ++decoded;
    }
    // A short count marks the run as failed, so that no speed is reported for partial work.
    if (decoded != kFrames) state.SkipWithError("not every frame decoded");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TwsDecode)->Unit(benchmark::kMicrosecond);

// The floor: find each frame by its length and each field by its NUL.
void BM_TwsBareSplit(benchmark::State& state) {
  const std::string& bytes = traffic();
  // The vector sits outside the loop and is cleared for each frame, so it keeps its capacity and
  // the loop stops allocating once it has grown.
  std::vector<std::string_view> fields;
  for (auto _ : state) {
    std::size_t at = 0;
    std::size_t frames = 0;
    // Each frame starts with a 4-byte length, and trailing bytes too few to hold one are left
    // unread.
    while (at + 4 <= bytes.size()) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      // The length is read big-endian: the bytes 00 00 01 2C give 300.
      const std::size_t length =
          (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
      const char* field = bytes.data() + at + 4;
      const char* end = field + length;
      fields.clear();
      while (field < end) {
        const auto* nul = static_cast<const char*>(std::memchr(field, '\0', end - field));
        // The last field of a frame has no NUL before the frame ends. Its end becomes the frame's
        // end, and the step past it then exits the inner loop.
        if (nul == nullptr) nul = end;
        fields.emplace_back(field, static_cast<std::size_t>(nul - field));
        field = nul + 1;
      }
      benchmark::DoNotOptimize(fields.data());
      // This moves past the header and the body to the next frame.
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
  // median_us gives no value for a name that was never reported, so these names must match the
  // registered benchmarks exactly.
  const auto decode = reporter.median_us("BM_TwsDecode");
  const auto split = reporter.median_us("BM_TwsBareSplit");
  // The ratio is printed only when both medians exist and the split median is above zero, which
  // keeps the division defined.
  if (decode && split && *split > 0) {
    fmt::print("TWS decode: median {:.1f} us, bare split {:.1f} us, ratio {:.2f} (goal <= 3)\n",
               *decode, *split, *decode / *split);
  }
  benchmark::Shutdown();
  return 0;
}
