/*
 * Tests the connect worker, which takes a channel sender, a Config and a pair of connect functions
 * (ibkr and dxtrade). The worker calls the function that matches the configured broker type, sends
 * that result once, and then drops its sender, so the receiver next sees Disconnected. When a
 * connect function throws, nothing is sent. When nobody is receiving, the result is dropped before
 * its stream is started. start_connect_worker runs the same work on its own thread.
 */
#include "app/loop/connect_worker.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_broker.h"

namespace quendrix {
namespace {

// Each function logs "<kind> <base_url>" and fails with a config error whose text is its kind, so
// a test can tell which one ran both from the log and from the received error. Both lambdas
// capture called by reference, so the vector must outlive every call.
ConnectFunctions recording(std::vector<std::string>& called) {
  return {
      [&called](const Config& c) -> ConnectResult {
        called.push_back("ibkr " + c.broker.base_url);
        return std::unexpected(CoreError::config("ibkr"));
      },
      [&called](const Config& c) -> ConnectResult {
        called.push_back("dxtrade " + c.broker.base_url);
        return std::unexpected(CoreError::config("dxtrade"));
      },
  };
}

TEST(ConnectWorker, CallsTheConnectFunctionOfTheBrokerKindAndSendsOnce) {
  // The expected log entry is built from broker_type_text(type), so that text must match the
  // prefixes used in recording, such as "ibkr" for BrokerType::Ibkr.
  for (const BrokerType type : {BrokerType::Ibkr, BrokerType::Dxtrade}) {
    std::vector<std::string> called;
    Config config;
    config.broker.broker_type = type;
    config.broker.base_url = "https://x";
    auto [sender, receiver] = sync::make_channel<ConnectResult>();
    connect_worker(std::move(sender), config, recording(called));

    const std::string kind(broker_type_text(type));
    EXPECT_EQ(called, std::vector<std::string>{kind + " https://x"});
    auto got = receiver.try_recv();
    ASSERT_TRUE(std::holds_alternative<ConnectResult>(got));
    EXPECT_EQ(std::get<ConnectResult>(got).error().text(), kind);
    // One message, then the worker's sender is gone.
    EXPECT_TRUE(std::holds_alternative<sync::Disconnected>(receiver.try_recv()));
  }
}

TEST(ConnectWorker, ThrowingConnectSendsNothing) {
  ConnectFunctions connect;
  // Only dxtrade is set because a default Config reaches the dxtrade function, as the other
  // Config{} tests also rely on.
  connect.dxtrade = [](const Config&) -> ConnectResult { throw std::runtime_error("boom"); };
  auto [sender, receiver] = sync::make_channel<ConnectResult>();
  connect_worker(std::move(sender), Config{}, connect);
  // The exception must not escape connect_worker, and the channel still closes with no message in
  // it.
  EXPECT_TRUE(std::holds_alternative<sync::Disconnected>(receiver.try_recv()));
}

TEST(ConnectWorker, ResultNobodyReceivesIsDroppedUnstarted) {
  auto broker = std::make_shared<FakeBroker>();
  const std::weak_ptr<FakeBroker> watched = broker;
  auto stream = std::make_shared<FakeStream>(fake_stream());
  ConnectFunctions connect;
  // The broker is captured by reference and moved into the result, so the test keeps only the weak
  // pointer; it expires only if the worker destroys the unsent connection.
  connect.dxtrade = [&broker, stream](const Config&) -> ConnectResult {
    return BrokerConnection{AppState::create(), std::move(broker), std::move(stream->starter)};
  };
  auto [sender, receiver] = sync::make_channel<ConnectResult>();
  { auto gone = std::move(receiver); }
  // The receiver is already gone here, so the send has no taker.
  connect_worker(std::move(sender), Config{}, connect);
  EXPECT_TRUE(watched.expired());
  // starts counts runs of the starter; zero means an undelivered connection never began streaming.
  EXPECT_EQ(*stream->starts, 0);
}

TEST(ConnectWorker, StartedThreadDeliversItsResult) {
  ConnectFunctions connect;
  connect.dxtrade = [](const Config&) -> ConnectResult {
    return std::unexpected(CoreError::config("dxtrade"));
  };
  auto [sender, receiver] = sync::make_channel<ConnectResult>();
  ASSERT_TRUE(start_connect_worker(std::move(sender), Config{}, connect));
  // The wait is bounded so that a thread that never sends fails the test instead of hanging it.
  auto got = receiver.recv_for(std::chrono::seconds(10));
  ASSERT_TRUE(std::holds_alternative<ConnectResult>(got));
  EXPECT_EQ(std::get<ConnectResult>(got).error().text(), "dxtrade");
}

}  // namespace
}  // namespace quendrix
