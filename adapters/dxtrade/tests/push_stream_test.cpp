#include "dxtrade/push/push_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "dxtrade/push/push_snapshot.h"
#include "fake_dxtrade/fake_platform.h"

namespace quendrix::dxtrade {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::FakePlatformOptions;
using testing::PushStep;
using E = StateEvent;

// A connection whose snapshot ended at once (the first step closes nothing:
// an empty accounts window hands the channel over untouched).
PushConnection open_push(FakePlatform& platform, std::vector<PushStep> script) {
  platform.set_push_script(std::move(script));
  PushConnectOptions options;
  options.socket.root_certificates = platform.ca_pem();
  options.timings =
      SnapshotTimings{.read_timeout = 10ms, .accounts_window = 0ms, .settle_window = 0ms};
  auto snapshot = connect_ws(platform.base_url(), "", options);
  EXPECT_TRUE(snapshot) << snapshot.error().display();
  return std::move(snapshot->connection);
}

// Everything the reader sends until its channel closes (or 5 s pass).
std::vector<StateEvent> drain(EventReceiver& events) {
  std::vector<StateEvent> received;
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < give_up) {
    auto next = events.recv_for(100ms);
    if (std::holds_alternative<sync::Disconnected>(next)) return received;
    if (auto* event = std::get_if<StateEvent>(&next)) received.push_back(std::move(*event));
  }
  ADD_FAILURE() << "the channel did not close";
  return received;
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

TEST(PushStream, ADroppedReceiverEndsTheReaderAtItsNextTick) {
  FakePlatform platform;
  PushConnection connection = open_push(platform, {PushStep::silence(10s)});
  auto stream = start_stream(std::move(connection), 50ms);
  ASSERT_TRUE(stream);
  { EventReceiver dropped = std::move(stream->events); }
  stream->thread.join();
  ASSERT_TRUE(platform.wait_for_push_closes(1, 2s));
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
  ASSERT_TRUE(platform.wait_for_push_closes(1, 2s));
}

}  // namespace
}  // namespace quendrix::dxtrade
