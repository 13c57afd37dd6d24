/*
 * Checks the test doubles themselves: FakeBroker logs each call with its arguments rendered as
 * text and answers from an editable script. The fake stream hands over queued events, and the
 * failing starter returns its error.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fake_broker.h"

namespace quendrix {
namespace {

TEST(FakeBroker, RecordsCallsInOrderWithTheirArguments) {
  auto fake = std::make_shared<FakeBroker>("ibkr");
  std::shared_ptr<Broker> broker = fake;
  EXPECT_EQ(broker->name(), "ibkr");
  // The record renders optionals as Some(...) or None, quotes strings with inner quotes escaped,
  // and writes the quantity 10 as "10.0", as the expected list below shows.
  EXPECT_EQ(
      broker->place_order("A1", "AAPL", "BUY", "LIMIT", 10, 1.5, "DAY", std::nullopt, "ID\"1"),
      "order placed");
  EXPECT_TRUE(broker->subscribe_quotes({"AAPL"}));
  EXPECT_EQ(broker->cancel_order("", "77"), "order cancelled");
  EXPECT_EQ(broker->close_position("A1", "P1", "AAPL"), "position closed");
  EXPECT_TRUE(broker->request_order_history(-1, 86'400'000));
  broker->disconnect();

  // name() is recorded too, so it heads the list.
  const std::vector<BrokerCall> expected{
      {"name", {}},
      {"place_order",
       {"A1", "AAPL", "BUY", "LIMIT", "10.0", "Some(1.5)", "DAY", "None", R"(Some("ID\"1"))"}},
      {"subscribe_quotes", {R"(["AAPL"])"}},
      {"cancel_order", {"", "77"}},
      {"close_position", {"A1", "P1", "AAPL"}},
      {"request_order_history", {"-1", "86400000"}},
      {"disconnect", {}},
  };
  EXPECT_EQ(fake->calls(), expected);
}

TEST(FakeBroker, AnswersFromItsScript) {
  FakeBroker fake;
  Order order;
  order.orderId = "1";
  fake.edit_script([&](FakeBrokerScript& script) {
    script.open_orders = std::vector<Order>{order};
    script.set_account = std::unexpected(CoreError::http("denied"));
  });
  EXPECT_EQ(fake.open_orders(ListDeadline::max()), std::vector<Order>{order});
  auto switched = fake.set_account("B");
  ASSERT_FALSE(switched);
  EXPECT_EQ(switched.error(), CoreError::http("denied"));
  // Answers stay until the script changes.
  EXPECT_FALSE(fake.set_account("B"));
  // operations holds only the names, one per call, repeats included.
  EXPECT_EQ(fake.operations(),
            (std::vector<std::string>{"open_orders", "set_account", "set_account"}));
}

TEST(FakeStream, HandsTheTestsEventsToTheTerminalOnce) {
  auto stream = fake_stream();
  // Sent before the starter runs; the started stream must still deliver it.
  ASSERT_TRUE(stream.sender.send(StateEvent::Tick{}));
  auto started = std::move(stream.starter)();
  ASSERT_TRUE(started);
  EXPECT_EQ(stream.starts->load(), 1);
  // The fake starts no thread of its own.
  EXPECT_FALSE(started->thread.joinable());
  // Index 0 is the event alternative, not a disconnect.
  EXPECT_EQ(started->events.try_recv().index(), 0u);

  auto failed = failing_stream_starter(CoreError::websocket("closed"))();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "WebSocket error: closed");
}

}  // namespace
}  // namespace quendrix
