#include "dxtrade/push/push_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "dxtrade/broker/trading_account.h"
#include "dxtrade/push/push_snapshot.h"
#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/order_flood.h"
#include "fake_dxtrade/push_floods.h"
#include "fake_dxtrade/state_floods.h"
#include "process_health.h"
#include "work_bound.h"

namespace quendrix::dxtrade {
namespace {

using namespace std::chrono_literals;
using quendrix::testing::FakePlatform;
using quendrix::testing::FakePlatformOptions;
using quendrix::testing::PushStep;
using E = StateEvent;

// Liveness bounds, far above what a loaded machine takes; waits end as soon
// as what they wait for is there.
constexpr auto kWait = 10s;

// A connection whose snapshot ended at once (the first step closes nothing:
// an empty accounts window hands the channel over untouched).
PushConnection open_push(FakePlatform& platform, std::vector<PushStep> script,
                         ws::ConnectOptions socket = {}) {
  platform.set_push_script(std::move(script));
  PushConnectOptions options;
  options.socket = std::move(socket);
  options.socket.root_certificates = platform.ca_pem();
  options.timings =
      SnapshotTimings{.read_timeout = 10ms, .accounts_window = 0ms, .settle_window = 0ms};
  auto snapshot = connect_ws(platform.base_url(), "", options);
  EXPECT_TRUE(snapshot) << snapshot.error().display();
  return std::move(snapshot->connection);
}

// Everything the reader sends until its channel closes (or `spent()`).
template <class Spent>
std::vector<StateEvent> drain_until(EventReceiver& events, const Spent& spent) {
  std::vector<StateEvent> received;
  while (!spent()) {
    auto next = events.recv_for(100ms);
    if (std::holds_alternative<sync::Disconnected>(next)) return received;
    if (auto* event = std::get_if<StateEvent>(&next)) received.push_back(std::move(*event));
  }
  ADD_FAILURE() << "the channel did not close";
  return received;
}

std::vector<StateEvent> drain(EventReceiver& events, std::chrono::milliseconds limit = kWait) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  return drain_until(events, [&] { return std::chrono::steady_clock::now() >= give_up; });
}

// The kind of each event, with the symbol or order id it carries.
std::vector<std::string> describe(const std::vector<StateEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (const auto* p = std::get_if<E::PriceUpdate>(&event.payload)) {
      out.push_back("price " + p->quote.symbol);
    } else if (const auto* o = std::get_if<E::Orders>(&event.payload)) {
      out.push_back("orders " + std::to_string(o->orders.size()));
    } else if (std::holds_alternative<E::Tick>(event.payload)) {
      out.push_back("tick");
    } else {
      out.push_back("other");
    }
  }
  return out;
}

// What a reader on `connection` sent until its channel closed, the heap's
// peak growth meanwhile, and whether it closed within `cpu` of work.
struct ReadToEnd {
  std::vector<std::string> events;
  std::size_t heap_peak = 0;
  bool within_bound = false;
  std::string figures;
};

ReadToEnd read_to_end(PushConnection connection, std::chrono::milliseconds cpu) {
  ReadToEnd out;
  const ::quendrix::testing::HeapPeak peak;
  const ::quendrix::testing::WorkBound bound(cpu);
  auto stream = start_stream(std::move(connection), 3 * kWait);
  if (!stream) {
    ADD_FAILURE() << stream.error().display();
    return out;
  }
  out.events = describe(drain_until(stream->events, [&] { return bound.spent(); }));
  stream->thread.join();
  out.heap_peak = peak.growth();
  out.within_bound = !bound.spent();
  out.figures = bound.figures();
  return out;
}

const std::string kQuotes =
    R"({"type":"QUOTE","body":[{"symbol":"A","bid":1},{"symbol":"B"},{"symbol":"C"}]})";
const std::string kOrders = R"({"type":"ORDERS","body":[{"orderId":"1"},{"orderId":"2"}]})";

TEST(PushStream, SendsEveryEventInFrameOrderAndTicksOnSilence) {
  FakePlatform platform;
  PushConnection connection =
      open_push(platform, {PushStep::text("12|" + kQuotes + "|" + kOrders), PushStep::ping(),
                           PushStep::binary(std::string("\x00\x01", 2)),
                           PushStep::text(R"({"type":"NEWS"}|{"type":1})"),
                           PushStep::silence(250ms), PushStep::text(kOrders), PushStep::close()});
  auto stream = start_stream(std::move(connection), 100ms);
  ASSERT_TRUE(stream) << stream.error().display();
  const auto events = describe(drain(stream->events));
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
            (std::vector<std::string>{"price A", "price B", "price C", "orders 2"}));
  EXPECT_EQ(events.back(), "orders 2") << "no tick follows a close";
  for (std::size_t i = 4; i + 1 < events.size(); ++i) EXPECT_EQ(events[i], "tick");
  stream->thread.join();
}

TEST(PushStream, EveryEndOfTheChannelEndsTheReader) {
  const struct {
    std::string name;
    bool tls;
    PushStep end;
  } cases[] = {
      {"CloseWithoutCode", false, PushStep::close()},
      {"CloseWithCode", false, PushStep::close(1000)},
      {"Reset", false, PushStep::drop()},
      {"InvalidUtf8", false, PushStep::invalid_utf8()},
      {"CutMessage", false, PushStep::cut_message(kOrders, 5)},
      {"TlsDroppedUnderneath", true, PushStep::drop()},
  };
  for (const auto& c : cases) {
    FakePlatform platform(FakePlatformOptions{.tls = c.tls});
    PushConnection connection = open_push(platform, {PushStep::text(kOrders), c.end});
    auto stream = start_stream(std::move(connection), 1s);
    ASSERT_TRUE(stream) << c.name;
    EXPECT_EQ(describe(drain(stream->events)), std::vector<std::string>{"orders 2"}) << c.name;
    stream->thread.join();
  }
}

// A live account made current while live trading is off: the terminal gets
// the refusal in place of the account list, nothing after it, and the
// platform's connection is closed.
TEST(PushStream, ARefusedEventEndsTheSessionInItsPlace) {
  FakePlatform platform;
  const std::string live_current =
      R"({"type":"ACCOUNTS","body":{"currentAccount":{"id":"L1","paperMoney":false},)"
      R"("availableAccounts":[{"id":"P1","paperMoney":true},{"id":"L1","paperMoney":false}]}})";
  PushConnection connection =
      open_push(platform, {PushStep::text(kOrders), PushStep::text(live_current),
                           PushStep::text(kOrders), PushStep::silence(10s)});
  AppState state = AppState::create();
  state.apply(
      E::Accounts{{{.id = "P1", .paperMoney = true}}, AccountInfo{.id = "P1", .paperMoney = true}});
  auto account = std::make_shared<TradingAccount>(state, false);
  auto stream = start_stream(std::move(connection), 10s, {},
                             [account](const StateEvent& event) { return account->follow(event); });
  ASSERT_TRUE(stream);
  const auto events = drain(stream->events);
  ASSERT_EQ(describe(events), (std::vector<std::string>{"orders 2", "other"}));
  const auto* refused = std::get_if<E::SessionRefused>(&events[1].payload);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->error, CoreError::live_account_guard("L1", false));
  stream->thread.join();
  EXPECT_TRUE(platform.wait_for_push_closes(1, kWait));
}

TEST(PushStream, ADroppedReceiverEndsTheReaderAtItsNextTick) {
  FakePlatform platform;
  PushConnection connection = open_push(platform, {PushStep::silence(10s)});
  auto stream = start_stream(std::move(connection), 50ms);
  ASSERT_TRUE(stream);
  { EventReceiver dropped = std::move(stream->events); }
  stream->thread.join();
  ASSERT_TRUE(platform.wait_for_push_closes(1, kWait));
  EXPECT_EQ(platform.push_closes_received(),
            std::vector<std::optional<std::uint16_t>>{std::nullopt})
      << "the close frame carries no status code";
  EXPECT_TRUE(platform.push_messages_received().empty()) << "nothing else is ever written";
}

TEST(PushStream, ADroppedReceiverEndsTheReaderAtItsNextEvent) {
  FakePlatform platform;
  PushConnection connection =
      open_push(platform, {PushStep::text(kOrders).after(200ms), PushStep::silence(10s)});
  auto stream = start_stream(std::move(connection), 10s);
  ASSERT_TRUE(stream);
  { EventReceiver dropped = std::move(stream->events); }
  stream->thread.join();
  ASSERT_TRUE(platform.wait_for_push_closes(1, kWait));
}

// A terminal that takes nothing while more events come than its channel
// holds: the reader still reads on to the platform's close, answers it, and
// then hands over every event in order before the channel closes.
TEST(PushStream, AFullChannelIsReadToTheEndAndEverythingComesThroughBeforeItCloses) {
  constexpr std::size_t kFrames = kEventChannelCapacity + 1000;
  std::vector<PushStep> script;
  std::vector<std::string> pushed;
  for (std::size_t i = 0; i < kFrames; ++i) {
    // Orders of their own, so that none supersedes another.
    script.push_back(
        PushStep::text(fmt::format(R"({{"type":"ORDERS","body":[{{"orderId":"{}"}}]}})", i)));
    pushed.push_back(std::to_string(i));
  }
  script.push_back(PushStep::close());
  FakePlatform platform;
  PushConnection connection = open_push(platform, std::move(script));
  auto stream = start_stream(std::move(connection), 3 * kWait);
  ASSERT_TRUE(stream);
  const auto give_up = std::chrono::steady_clock::now() + kWait;
  while (platform.open_push_connections() > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(platform.open_push_connections(), 0u) << "the platform's close went unanswered";
  std::vector<std::string> taken;
  for (const StateEvent& event : drain(stream->events)) {
    const auto* orders = std::get_if<E::Orders>(&event.payload);
    if (orders == nullptr || orders->orders.size() != 1) {
      ADD_FAILURE() << "not one order";
      continue;
    }
    taken.push_back(orders->orders[0].orderId.value_or("-"));
  }
  EXPECT_EQ(taken, pushed);
  stream->thread.join();
}

TEST(PushStream, ASilentPlatformEndsTheStreamAndAQuietOneKeepsIt) {
  constexpr StreamLiveness kShort{.quiet_before_ping = 200ms, .ping_answer_wait = 1s};
  for (const bool deaf : {true, false}) {
    SCOPED_TRACE(deaf ? "silent" : "quiet");
    FakePlatform platform;
    platform.set_push_deaf(deaf);
    PushConnection connection = open_push(platform, {PushStep::text(kOrders)});
    auto stream = start_stream(std::move(connection), 100ms, kShort);
    ASSERT_TRUE(stream);
    if (deaf) {
      const auto events = describe(drain(stream->events));
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front(), "orders 2");
    } else {
      // Several quiet spells and answer waits.
      const auto until = std::chrono::steady_clock::now() + 3500ms;
      bool ended = false;
      while (!ended && std::chrono::steady_clock::now() < until)
        ended = std::holds_alternative<sync::Disconnected>(stream->events.recv_for(100ms));
      EXPECT_FALSE(ended) << "the stream of a platform that answers ended";
      { EventReceiver dropped = std::move(stream->events); }
    }
    stream->thread.join();
  }
}

// Nothing the platform sends becomes an event, and no silence is long enough
// for a Tick: the reader still finds the receiver gone at its next look and
// ends, its close handshake bounded by the close time-out. Each flood
// outlasts the test's bound threefold, so a reader that waits for it fails
// (it would end only with the flood).
TEST(PushStream, ADroppedReceiverEndsTheReaderAtItsNextLookWhateverThePlatformSends) {
  const struct {
    const char* name;
    PushStep flood;
  } cases[] = {
      {"ping flood", quendrix::testing::ping_flood(3 * kWait)},
      {"frames without events", quendrix::testing::message_flood(R"({"type":"NEWS"})", 3 * kWait)},
      {"a message trickling in", PushStep::trickle(std::string(100'000, 'x'), 300, 100ms)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    ws::ConnectOptions quick_close;
    quick_close.close_timeout = 300ms;
    PushConnection connection = open_push(platform, {c.flood}, quick_close);
    auto stream = start_stream(std::move(connection), 3 * kWait);
    ASSERT_TRUE(stream);
    std::this_thread::sleep_for(300ms);  // the flood under way
    const auto dropped_at = std::chrono::steady_clock::now();
    { EventReceiver dropped = std::move(stream->events); }
    stream->thread.join();
    const auto took = std::chrono::steady_clock::now() - dropped_at;
    // Some 2 s with four busy loops on two cores.
    EXPECT_LT(took, kWait) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                           << " ms";
  }
}

// What a hostile platform pushes ends the stream or comes through whole,
// within a bound and with little memory held.
TEST(PushStream, HostilePushesEndTheStreamOrComeThroughWithinABound) {
  std::string parts;
  std::vector<std::string> quoted;
  for (int i = 0; i < 10'000; ++i) {
    const std::string symbol = "S" + std::to_string(i);
    if (i > 0) parts += '|';
    parts += R"({"type":"QUOTE","body":[{"symbol":")" + symbol + R"("}]})";
    quoted.push_back("price " + symbol);
  }
  const struct {
    const char* name;
    PushStep push;
    std::vector<std::string> events;
    std::size_t cap = ws::kMaxMessageBytes;
  } cases[] = {
      // Only the cap ends it: the gigabyte would take hours. The cap is
      // 16 KiB, as each byte costs a frame: the real 16 MiB takes minutes in
      // a sanitized debug build, and 256 KiB took 21 s on two busy cores.
      {"a gigabyte in one-byte fragments",
       quendrix::testing::one_byte_fragments(std::size_t{1} << 30),
       {},
       16 * 1024},
      {"10,000 parts in one message", PushStep::text(parts), quoted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    ws::ConnectOptions capped;
    capped.max_message_bytes = c.cap;
    PushConnection connection = open_push(platform, {c.push, PushStep::close()}, capped);
    const auto read = read_to_end(std::move(connection), 30s);
    std::printf("%s: stream ended after %s, heap peak +%zu KiB\n", c.name, read.figures.c_str(),
                read.heap_peak / 1024);
    EXPECT_EQ(read.events, c.events);
    EXPECT_TRUE(read.within_bound) << read.figures;
    EXPECT_LT(read.heap_peak, 96u * 1024 * 1024);
  }
}

// One message nearly as large as the channel allows is read without whole
// copies of it: the frame itself, its records (an order's take some five
// times its text), and little more. (Its tree and a copy of that took some
// twenty times the frame.)
TEST(PushStream, AHugeFrameIsReadWithoutCopiesOfItWhole) {
  const struct {
    const char* name;
    std::string frame;
    std::string event;
  } cases[] = {
      {"ACCOUNTS",
       quendrix::testing::push_frame(quendrix::testing::accounts_flood_envelope(100'000, "CUR")),
       "other"},
      {"ORDERS", quendrix::testing::order_flood_frames("CUR", 67'000, 67'000).at(0),
       "orders 67000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.frame.size(), 12u << 20);
    ASSERT_LT(c.frame.size(), ws::kMaxMessageBytes);
    FakePlatform platform;
    PushConnection connection =
        open_push(platform, {PushStep::text(c.frame).after(100ms), PushStep::close()});
    const auto read = read_to_end(std::move(connection), 60s);
    std::printf("%s frame of %zu KiB: heap peak +%zu KiB, read in %s\n", c.name,
                c.frame.size() / 1024, read.heap_peak / 1024, read.figures.c_str());
    EXPECT_EQ(read.events, std::vector<std::string>{c.event});
    EXPECT_TRUE(read.within_bound) << read.figures;
    EXPECT_LT(read.heap_peak, 8 * c.frame.size());
  }
}

// Tiny messages as fast as the platform can write them: events keep
// flowing to a terminal that takes them, past several of the fake's 64 KiB
// batches, and its disconnect still ends the reader at its next look. (How
// many events a second come through is measured in bench/.)
TEST(PushStream, AFloodOfTinyMessagesKeepsFlowingAndEndsOnDisconnect) {
  FakePlatform platform;
  // Outlasts every bound below: it stops early once the reader goes.
  PushConnection connection =
      open_push(platform, {quendrix::testing::message_flood(
                              R"({"type":"QUOTE","body":[{"symbol":"A"}]})", 12 * kWait)});
  auto stream = start_stream(std::move(connection), 12 * kWait);
  ASSERT_TRUE(stream);
  constexpr std::size_t kFlowing = 5000;
  std::size_t received = 0;
  const auto started = std::chrono::steady_clock::now();
  while (received < kFlowing && std::chrono::steady_clock::now() < started + 3 * kWait) {
    if (std::holds_alternative<StateEvent>(stream->events.recv_for(100ms))) ++received;
  }
  const auto dropped_at = std::chrono::steady_clock::now();
  { EventReceiver dropped = std::move(stream->events); }
  // The reader's own end is what counts: its close handshake is bounded, and
  // behind megabytes of flood on a loaded machine it may end by a cut.
  auto reader_end = std::async(std::launch::async, [&] { stream->thread.join(); });
  EXPECT_EQ(reader_end.wait_for(kWait), std::future_status::ready) << "the reader did not end";
  const auto ended_at = std::chrono::steady_clock::now();
  const auto ms = [](auto d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  std::printf("tiny messages: %zu events in %lld ms, the reader gone %lld ms after the receiver\n",
              received, ms(dropped_at - started), ms(ended_at - dropped_at));
  EXPECT_EQ(received, kFlowing) << "the events stopped coming";
}

}  // namespace
}  // namespace quendrix::dxtrade
