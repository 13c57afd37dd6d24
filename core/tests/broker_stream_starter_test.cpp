/*
 * Checks that a stream starter left uncalled frees its captures without running. Also checks that
 * spawn_event_thread delivers events in sent order, reports Disconnected once the body returns or
 * throws, and makes the body's sends fail once the receiver is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "broker/broker_connection.h"
#include "process_health.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;

TEST(StreamStarter, DroppedUncalledStartsNothingAndFreesWhatItOwns) {
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  auto started = std::make_shared<std::atomic<bool>>(false);
  {
    ConnectResult result = BrokerConnection{
        .state = AppState::create(),
        .broker = nullptr,
        .stream_starter = [owned = std::move(owned), started]() -> Result<StreamStart> {
          started->store(true);
          return spawn_event_thread([](EventSender) {});
        }};
    ASSERT_TRUE(result.has_value());
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(started->load());
}

TEST(SpawnEventThread, DeliversInOrderAndClosesWhenTheThreadEnds) {
  auto start = spawn_event_thread([](EventSender sender) {
    for (int i = 0; i < 100; ++i) {
      (void)sender.send(StateEvent::ShortLocateDestinations{{std::to_string(i)}});
    }
  });
  ASSERT_TRUE(start.has_value());
  AppState state;
  for (int expected = 0; expected < 100; ++expected) {
    auto message = start->events.recv_for(10s);
    ASSERT_EQ(message.index(), 0u);
    // Each event replaces short_locate_destinations, so the list holds exactly the latest code.
    state.apply(std::get<0>(std::move(message)));
    EXPECT_EQ(state.short_locate_destinations, std::vector<std::string>{std::to_string(expected)});
  }
  EXPECT_TRUE(std::holds_alternative<sync::Disconnected>(start->events.recv_for(10s)));
}

TEST(SpawnEventThread, ThreadEndsOnceTheReceiverIsDropped) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto start = spawn_event_thread([ended](EventSender sender) {
    while (sender.send(StateEvent::Tick{})) std::this_thread::sleep_for(1ms);
    ended->store(true);
  });
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(start->events.recv_for(10s).index(), 0u);
  { auto dropped = std::move(*start); }
  // The thread notices only on its next send, hence polling rather than an immediate check.
  EXPECT_TRUE(testing::settles_within(5s, [&] { return ended->load(); }));
}

TEST(SpawnEventThread, ABodyThatThrowsOnlyClosesItsChannel) {
  auto start = spawn_event_thread([](EventSender) { throw std::runtime_error("boom"); });
  ASSERT_TRUE(start.has_value());
  EXPECT_TRUE(std::holds_alternative<sync::Disconnected>(start->events.recv_for(10s)));
}

}  // namespace
}  // namespace quendrix
