// The push link stays answered while the terminal takes no events: its UI
// thread held up by a slow order call during a quote storm.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "fake_dxtrade/account_scenarios.h"
#include "fake_dxtrade/fill_in_storm.h"
#include "fake_dxtrade/push_floods.h"
#include "session_fixture.h"

namespace quendrix::dxtrade::testing {
namespace {

using namespace std::chrono_literals;
using quendrix::testing::PushKeepalive;
using quendrix::testing::PushStep;

// A platform that pings every second, drops a client that has not answered
// for 10 s, and holds an order call 25 s: scaled down fivefold, ratios kept.
constexpr PushKeepalive kPlatformPings{.ping_every = 200ms, .drop_after = 2s};
constexpr auto kOrderCall = 5s;
// Far above what the reader takes to hand over what waits on a loaded machine.
constexpr auto kWait = 20s;

const std::vector<std::string> kSymbols = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"};
constexpr auto kStormPace = 2ms;
// Lasts the order call: five events a frame fill the channel's places long
// before the call ends.
constexpr std::size_t kStormFrames = kOrderCall / kStormPace;

struct Received {
  std::vector<StateEvent> events;
  bool ended = false;
};

// Takes events until `last(event)` holds for one, or the stream ends.
template <class Last>
Received take_until(EventReceiver& events, Last&& last, const char* awaited,
                    std::chrono::seconds bound = kWait) {
  Received out;
  const auto give_up = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < give_up) {
    auto next = events.recv_for(100ms);
    if (std::holds_alternative<sync::Disconnected>(next)) {
      out.ended = true;
      return out;
    }
    auto* event = std::get_if<StateEvent>(&next);
    if (!event) continue;
    const bool done = last(*event);
    out.events.push_back(std::move(*event));
    if (done) return out;
  }
  ADD_FAILURE() << "never came: " << awaited;
  return out;
}

// Takes events until one carries a quote of `symbol`, or the stream ends.
Received take_until_quote_of(EventReceiver& events, const std::string& symbol) {
  return take_until(
      events,
      [&](const StateEvent& event) {
        const auto* price = std::get_if<StateEvent::PriceUpdate>(&event.payload);
        return price && price->quote.symbol == symbol;
      },
      "the quote after the storm");
}

bool carries_order(const std::vector<StateEvent>& events, const std::string& order_id) {
  for (const StateEvent& event : events) {
    const auto* orders = std::get_if<StateEvent::Orders>(&event.payload);
    if (!orders) continue;
    for (const Order& order : orders->orders)
      if (order.orderId == order_id) return true;
  }
  return false;
}

TEST(BusyTerminal, TheLinkStaysAnsweredThroughASlowOrderCallInAQuoteStorm) {
  DxTradeFakeSetup setup;
  setup.order_answer_delay = kOrderCall;
  Connecting c(false, setup);
  c.dx.platform.set_push_keepalive(kPlatformPings);
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  auto stream = std::move(connected->stream_starter)();
  ASSERT_TRUE(stream) << stream.error().display();
  for (PushStep& step :
       quendrix::testing::quote_storm("PAPER-1", kSymbols, kStormFrames, kStormPace))
    c.dx.platform.push(std::move(step));

  // The UI thread: no event taken while the call lasts.
  const auto placed = connected->broker->place_order("PAPER-1", "EURUSD", "BUY", "LIMIT", 1, 1.05,
                                                     "DAY", std::nullopt, std::nullopt);
  ASSERT_TRUE(placed) << placed.error().display();
  c.dx.platform.push(PushStep::text(R"({"type":"QUOTE","body":[{"symbol":"AFTER","bid":2}]})"));
  Received received = take_until_quote_of(stream->events, "AFTER");

  EXPECT_EQ(c.dx.platform.push_keepalive_drops(), 0u) << "the platform dropped the terminal";
  EXPECT_FALSE(received.ended) << "the stream ended";
  ASSERT_EQ(c.dx.fake.placed_order_ids().size(), 1u);
  EXPECT_TRUE(carries_order(received.events, c.dx.fake.placed_order_ids()[0]))
      << "the order's push is missing";
  AppState state = std::move(connected->state);
  const std::size_t taken = received.events.size();
  for (StateEvent& event : received.events) state.apply(std::move(event));
  // The last frame is odd: a TRADE.
  const double last_quote = static_cast<double>(kStormFrames - 2);
  for (const std::string& symbol : kSymbols) {
    SCOPED_TRACE(symbol);
    const Quote* quote = state.quotes.find(symbol);
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->bid, last_quote);
    EXPECT_EQ(quote->ask, last_quote + 1);
    EXPECT_EQ(quote->last, last_quote + 1);
  }
  ASSERT_TRUE(state.metrics);
  EXPECT_EQ(state.metrics->equity, static_cast<double>(kStormFrames - 1));
  std::printf("%zu storm frames became %zu events\n", kStormFrames, taken);
}

// The order call's answer comes late while the platform pushes a storm of
// position lists, far more than the channel holds, and then the order's
// fill: the fill and the storm's last list both reach the terminal.
TEST(BusyTerminal, AFillPushedDuringASlowOrderCallInAPositionsStormReachesTheTerminal) {
  constexpr std::size_t kPositionFrames = 1'600;
  // On a slow machine the storm may go on well after the call.
  constexpr auto kStormWait = 60s;
  DxTradeFakeSetup setup;
  setup.order_answer_delay = kOrderCall;
  setup.before_fill = quendrix::testing::positions_storm("PAPER-1", 16, 4, kPositionFrames, 1ms);
  Connecting c(false, setup);
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  auto stream = std::move(connected->stream_starter)();
  ASSERT_TRUE(stream) << stream.error().display();

  const auto placed = connected->broker->place_order(
      "PAPER-1", "GBPUSD", "SELL", "MARKET", 5000, std::nullopt, "DAY", std::nullopt, std::nullopt);
  ASSERT_TRUE(placed) << placed.error().display();
  ASSERT_EQ(c.dx.fake.placed_order_ids().size(), 1u);
  const std::string order_id = c.dx.fake.placed_order_ids()[0];
  bool filled = false;
  bool last_list = false;
  const Received received = take_until(
      stream->events,
      [&](const StateEvent& event) {
        if (const auto* orders = std::get_if<StateEvent::Orders>(&event.payload)) {
          for (const Order& order : orders->orders)
            if (order.orderId == order_id && order.status == "FILLED") filled = true;
        }
        if (const auto* positions = std::get_if<StateEvent::Positions>(&event.payload)) {
          last_list = positions->positions.size() == 16 &&
                      positions->positions[0].quantity == static_cast<double>(kPositionFrames);
        }
        return filled && last_list;
      },
      "the order's fill and the storm's last positions", kStormWait);
  EXPECT_TRUE(filled) << "the fill is missing";
  EXPECT_TRUE(last_list) << "the storm's last positions are missing";
  EXPECT_FALSE(received.ended);
}

// During a slow order call the platform pushes quotes, 32,768 instruments and
// then makes another account current: the change reaches the terminal after
// the instruments, or the session's refusal does when the account is live.
TEST(BusyTerminal, AnAccountChangeBehindInstrumentsDuringASlowOrderCallReachesTheTerminal) {
  const struct {
    const char* change;
    std::string current;
    bool refused;
  } cases[] = {
      {"switch", "4411003", false},
      {"accounts", "4411003", false},
      {"live", "4411002", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    Connecting session(false, quendrix::testing::account_change_behind_instruments(c.change));
    auto connected = session.connect();
    ASSERT_TRUE(connected) << connected.error().display();
    auto stream = std::move(connected->stream_starter)();
    ASSERT_TRUE(stream) << stream.error().display();

    const auto placed = connected->broker->place_order("4411002", "EURUSD", "BUY", "LIMIT", 1000,
                                                       1.07, "GTC", std::nullopt, std::nullopt);
    ASSERT_TRUE(placed) << placed.error().display();
    AppState state = std::move(connected->state);
    bool refused = false;
    take_until(
        stream->events,
        [&](const StateEvent& event) {
          refused = std::holds_alternative<StateEvent::SessionRefused>(event.payload);
          state.apply(StateEvent(event));
          // 4411003's equity, pushed after the change.
          return refused || (state.metrics && state.metrics->equity == 50125.25);
        },
        "the account change", kWait);
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(state.current_account_id(), c.current);
    EXPECT_GE(state.instruments.size(), 32u * 1'024u);
  }
}

}  // namespace
}  // namespace quendrix::dxtrade::testing
