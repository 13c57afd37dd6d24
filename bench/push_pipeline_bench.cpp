// Whole push frames through the frame parser, the dispatcher, the state
// events and the store, against a bare nlohmann parse of the same messages.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dxtrade/push/ws_frame_parser.h"
#include "dxtrade/push/ws_message_events.h"
#include "median_reporter.h"
#include "state/app_state.h"

namespace {

using namespace quendrix;
using namespace quendrix::dxtrade;

// The account on every envelope and record. account_state registers the same id, so the store and
// the messages name one account.
constexpr const char* kAccount = "default:dxtrade-demo-1";

// One ORDERS element. Its instrument appears only in the leg and in the instruments map, as SYM0
// to SYM49 (i % 50). The 1000LL keeps the millisecond times 64-bit.
std::string order_json(int i) {
  const bool buy = i % 2 == 0;
  return fmt::format(
      R"({{"account":"{}","orderId":{},"orderCode":"OC{}","version":{},"clientOrderId":"web-{}",)"
      R"("actionCode":"NEW","legCount":1,"type":"LIMIT","status":"{}","finalStatus":{},)"
      R"("legs":[{{"instrument":"SYM{}","positionEffect":"{}","price":{:.2f},"legRatio":1,)"
      R"("quantity":{},"filledQuantity":{},"remainingQuantity":{},"averagePrice":{:.4f}}}],)"
      R"("orderChainId":{},"quantity":{},"limitPrice":{:.2f},"averagePrice":{:.4f},)"
      R"("filledQuantity":{},"remainingQuantity":{},"timeInForce":"GTC",)"
      R"("instruments":{{"SYM{}":{{"id":{},"type":"STOCK","currency":"USD"}}}},)"
      R"("createdTime":{},"modifiedTime":{},"lastFillTime":{}}})",
      kAccount, 900000 + i, i, i % 5 + 1, i, i % 4 == 0 ? "FILLED" : "WORKING",
      i % 4 == 0 ? "true" : "false", i % 50, buy ? "OPENING" : "CLOSING", 180.0 + i * 0.01, 100 + i,
      i % 100, 100 - i % 100, 180.0 + i * 0.013, 5000000 + i, buy ? 100 + i : -(100 + i),
      180.0 + i * 0.01, 180.0 + i * 0.013, i % 100, 100 - i % 100, i % 50, 3000 + i % 50,
      1700000000000 + i * 1000LL, 1700000000500 + i * 1000LL, 1700000000900 + i * 1000LL);
}

// One POSITIONS element, with quantity 10 × (i + 1): i = 0 gives 10 and i = 19 gives 200. Its
// symbol SYM{i} matches the order symbols for i below 50.
std::string position_json(int i) {
  return fmt::format(
      R"({{"uid":"pos-{}","accountId":"{}","positionKey":{{"instrumentId":{},"positionCode":"P{}"}},)"
      R"("quantity":{},"cost":{:.2f},"costBasis":{:.4f},"openCost":{:.2f},"marginRate":0.25,)"
      R"("time":{},"modifiedTime":{},"userLogin":"trader","takeProfit":null,"stopLoss":null,)"
      R"("symbol":"SYM{}"}})",
      i, kAccount, 3000 + i, i, 10 * (i + 1), 1800.0 + i, 180.0 + i * 0.01, 1800.0 + i,
      1700000000000 + i * 1000LL, 1700000000500 + i * 1000LL, i);
}

// One QUOTE element. For i = 2: bid 101.00, ask 101.02, markPrice 101.010, and the date 14 ms past
// the base time.
std::string quote_json(int i) {
  return fmt::format(
      R"({{"symbol":"SYM{}","bid":{:.2f},"ask":{:.2f},"markPrice":{:.3f},"date":{}}})", i,
      100.0 + i * 0.5, 100.02 + i * 0.5, 100.01 + i * 0.5, 1700000000000 + i * 7LL);
}

// Joins `count` elements from the given builder into a JSON array, giving "[]" for 0.
std::string list_of(int count, std::string (*element)(int)) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += element(i);
  }
  return out + "]";
}

// The body is already JSON text and is inserted raw as the value of "body", not quoted.
std::string envelope(std::string_view type, std::string_view body) {
  return fmt::format(R"({{"accountId":"{}","type":"{}","body":{}}})", kAccount, type, body);
}

// The messages of one burst, and the frame that carries them with their
// length prefixes (all ASCII, so bytes are UTF-16 units).
struct Burst {
  // Each envelope as its own text. The bare baseline parses these one by one, without prefixes.
  std::vector<std::string> messages;
  // The messages joined as length|text, which is what reader.parse takes.
  std::string frame;
};

// Built once: 50 orders, 20 positions, 100 quotes and one metrics message, in that order within
// the frame.
const Burst& burst() {
  static const Burst b = [] {
    Burst out;
    out.messages = {
        envelope("ORDERS", list_of(50, order_json)),
        envelope("POSITIONS", list_of(20, position_json)),
        envelope("QUOTE", list_of(100, quote_json)),
        envelope("ACCOUNT_METRICS",
                 R"({"allMetrics":{"availableFunds":98123.5,"openPl":-1234.25,"equity":101234.75,)"
                 R"("initialMargin":5000,"maintenanceMargin":4000,"netLiquidation":101234.75,)"
                 R"("cashWithoutLoan":90000,"stockBuyingPower":196247,"settledFunds":90000,)"
                 R"("dayClosedPl":512.5,"dayNetPl":-721.75,"dayOpenPl":-1234.25}})"),
    };
    for (const std::string& message : out.messages) {
      // The decimal byte length, then '|', then the text: a 12-byte message becomes "12|" followed
      // by its 12 bytes.
      out.frame += fmt::format("{}|{}", message.size(), message);
    }
    return out;
  }();
  return b;
}

AppState account_state() {
  AppState state = AppState::create();
  AccountInfo account;
  account.id = kAccount;
  // The one account is passed both as the account list and as the second field of Accounts.
  state.apply(StateEvent::Accounts{{account}, account});
  return state;
}

// The store and the reader are built once and reused, so each pass applies a burst to the state
// left by the pass before.
void BM_PushPipeline(benchmark::State& bench_state) {
  const Burst& b = burst();
  AppState state = account_state();
  PushFrameReader reader;
  const PushTrace trace = PushTrace::silent();
  for (auto _ : bench_state) {
    PushFrame frame = reader.parse(b.frame, trace);
    for (WsMessage& message : frame.messages) {
      // Each message is moved into the converter and each event into the store, so frame.messages
      // is spent after this loop.
      for (StateEvent& event : ws_message_to_events(std::move(message), trace)) {
        state.apply(std::move(event));
      }
    }
    // Passing the orders' storage to DoNotOptimize keeps the store's updates from being treated as
    // unused.
    benchmark::DoNotOptimize(state.orders.data());
  }
  // Counts the whole frame, prefixes included. The bare baseline counts the same bytes, so the two
  // throughputs compare over equal input.
  bench_state.SetBytesProcessed(
      static_cast<std::int64_t>(bench_state.iterations() * b.frame.size()));
}
BENCHMARK(BM_PushPipeline)->Unit(benchmark::kMicrosecond);

// The baseline: an nlohmann parse of each message, with no prefixes and no dispatch. The Burst
// comes through a function pointer, so BENCHMARK_CAPTURE runs this one body on both the burst and
// the carried message.
void BM_PushBareParse(benchmark::State& bench_state, const Burst& (*bytes)()) {
  const Burst& b = bytes();
  for (auto _ : bench_state) {
    for (const std::string& message : b.messages) {
      auto value = nlohmann::json::parse(message);
      benchmark::DoNotOptimize(value);
    }
  }
  bench_state.SetBytesProcessed(
      static_cast<std::int64_t>(bench_state.iterations() * b.frame.size()));
}
BENCHMARK_CAPTURE(BM_PushBareParse, burst, burst)->Unit(benchmark::kMicrosecond);

// One QUOTE message of 200 frames of 64 KiB after its length prefix: the
// reader holds it across the frames.
constexpr std::size_t kCarriedFrameBytes = 64 * 1024;
constexpr std::size_t kCarriedFrames = 200;

const Burst& carried() {
  static const Burst b = [] {
    Burst out;
    std::string body = "[";
    // Appends quotes until the body reaches 200 bytes short of 200 × 65,536 = 13,107,200, that is,
    // 13,107,000 bytes or a little past.
    for (int i = 0; body.size() < kCarriedFrames * kCarriedFrameBytes - 200; ++i) {
      if (i > 0) body += ',';
      body += quote_json(i);
    }
    body += "]";
    out.messages = {envelope("QUOTE", body)};
    out.frame = fmt::format("{}|{}", out.messages[0].size(), out.messages[0]);
    return out;
  }();
  return b;
}

void BM_PushCarryOver(benchmark::State& bench_state) {
  const Burst& b = carried();
  std::vector<std::string_view> frames;
  // Cuts the frame into consecutive 64 KiB views, the last one shorter. The views point into the
  // static string, so they stay valid for the whole benchmark.
  for (std::size_t pos = 0; pos < b.frame.size(); pos += kCarriedFrameBytes) {
    frames.push_back(std::string_view(b.frame).substr(pos, kCarriedFrameBytes));
  }
  const PushTrace trace = PushTrace::silent();
  for (auto _ : bench_state) {
    // A fresh reader each pass, so nothing carries in from the previous pass. The one message may
    // appear only once, summed over every slice's parse.
    PushFrameReader reader;
    std::size_t messages = 0;
    for (std::string_view frame : frames) messages += reader.parse(frame, trace).messages.size();
    // A count other than one means the message was lost or split in two.
    if (messages != 1) bench_state.SkipWithError("the carried message did not come out");
  }
  bench_state.SetBytesProcessed(
      static_cast<std::int64_t>(bench_state.iterations() * b.frame.size()));
}
BENCHMARK(BM_PushCarryOver)->Unit(benchmark::kMillisecond);
// The same baseline on the carried message, in milliseconds to match BM_PushCarryOver.
BENCHMARK_CAPTURE(BM_PushBareParse, carried, carried)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quendrix::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The capture name adds "/burst". With a pipeline median of 200 us and a bare median of 120 us,
  // the ratio is 0.60, which meets the printed goal.
  const auto pipeline = reporter.median_us("BM_PushPipeline");
  const auto bare = reporter.median_us("BM_PushBareParse/burst");
  if (pipeline && bare && *pipeline > 0) {
    fmt::print(
        "push pipeline: median {:.1f} us, bare parse {:.1f} us, throughput ratio {:.2f} "
        "(goal >= 0.5)\n",
        *pipeline, *bare, *bare / *pipeline);
  }
  // Here the ratio is carry over bare: 30,000 us against 20,000 us gives 1.50, within the printed
  // goal of at most 2.
  const auto carry = reporter.median_us("BM_PushCarryOver");
  const auto carried_bare = reporter.median_us("BM_PushBareParse/carried");
  if (carry && carried_bare && *carried_bare > 0) {
    fmt::print(
        "carry-over of {} frames: median {:.0f} us, bare parse {:.0f} us, ratio {:.2f} "
        "(goal <= 2)\n",
        kCarriedFrames, *carry, *carried_bare, *carry / *carried_bare);
  }
  benchmark::Shutdown();
  return 0;
}
