#include "sync/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quendrix::sync {
namespace {

using namespace std::chrono_literals;

TEST(Channel, SendAfterReceiverDroppedHandsTheValueBack) {
  auto [tx, rx] = make_channel<std::string>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.receiver_alive());
  auto sent = tx.send("order 7");
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "order 7");
}

TEST(Channel, DroppedReceiverFreesQueuedValues) {
  auto [tx, rx] = make_channel<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> watch = value;
  ASSERT_TRUE(tx.send(std::move(value)).has_value());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(watch.expired());
}

TEST(Channel, DisconnectedOnlyAfterQueueIsDrained) {
  auto [tx, rx] = make_channel<int>();
  auto copy = tx;
  ASSERT_TRUE(tx.send(1).has_value());
  ASSERT_TRUE(copy.send(2).has_value());
  auto first = rx.try_recv();
  ASSERT_EQ(first.index(), 0u);
  EXPECT_EQ(std::get<0>(first), 1);
  { auto a = std::move(tx); }
  { auto b = std::move(copy); }
  auto second = rx.try_recv();
  ASSERT_EQ(second.index(), 0u);
  EXPECT_EQ(std::get<0>(second), 2);
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.try_recv()));
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.recv_for(0ms)));
}

TEST(Channel, EmptyWhileASenderRemains) {
  auto [tx, rx] = make_channel<int>();
  auto copy = tx;
  { auto a = std::move(tx); }
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.try_recv()));
  EXPECT_TRUE(std::holds_alternative<Timeout>(rx.recv_for(1ms)));
}

TEST(Channel, RecvForWakesOnMessageAndOnLastSenderGone) {
  auto [tx, rx] = make_channel<int>();
  std::thread producer([sender = std::move(tx)] {
    std::this_thread::sleep_for(20ms);
    (void)sender.send(42);
  });
  auto first = rx.recv_for(10s);
  ASSERT_EQ(first.index(), 0u);
  EXPECT_EQ(std::get<0>(first), 42);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(std::holds_alternative<Disconnected>(rx.recv_for(10s)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  producer.join();
}

TEST(Channel, RecvForTakesAnyTimeoutWithoutOverflow) {
  auto [tx, rx] = make_channel<int>();
  ASSERT_TRUE(tx.send(5).has_value());
  auto message = rx.recv_for(std::chrono::hours::max());
  ASSERT_EQ(message.index(), 0u);
  EXPECT_EQ(std::get<0>(message), 5);
}

TEST(Channel, ManyThreadsSendingKeepEachSendersOrder) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  auto [tx, rx] = make_channel<std::pair<int, int>>();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, sender = tx] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(sender.send({t, i}).has_value());
    });
  }
  { auto original = std::move(tx); }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  for (;;) {
    auto message = rx.recv_for(10s);
    if (std::holds_alternative<Disconnected>(message)) break;
    ASSERT_EQ(message.index(), 0u) << "timed out";
    auto [thread, index] = std::get<0>(message);
    EXPECT_EQ(index, next[thread]);
    next[thread] = index + 1;
    ++received;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(received, kThreads * kPerThread);
}

}  // namespace
}  // namespace quendrix::sync
