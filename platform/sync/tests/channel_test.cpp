#include "sync/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

// A full channel holds its senders back until the receiver takes; one that
// cannot wait is refused at once, its value handed back.
TEST(Channel, AFullChannelMakesASendWaitForRoom) {
  auto [tx, rx] = make_channel<int>(2);
  ASSERT_TRUE(tx.send(1).has_value());
  ASSERT_TRUE(tx.try_send(2).has_value());
  std::atomic<bool> third_sent{false};
  std::thread producer([&, &tx = tx] {
    EXPECT_TRUE(tx.send(3).has_value());
    third_sent = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(third_sent);
  EXPECT_EQ(tx.queued(), 2u);
  auto refused = tx.try_send(4);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), 4);

  EXPECT_EQ(std::get<0>(rx.recv_for(10s)), 1);
  producer.join();
  EXPECT_EQ(std::get<0>(rx.recv_for(10s)), 2);
  EXPECT_EQ(std::get<0>(rx.recv_for(10s)), 3);
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.try_recv()));
}

// A sender waiting on a full channel must not outlive the receiver's going:
// it gets its value back, so an adapter's thread can end.
TEST(Channel, ASenderWaitingForRoomGetsItsValueBackWhenTheReceiverGoes) {
  auto [tx, rx] = make_channel<std::string>(1);
  ASSERT_TRUE(tx.send("first").has_value());
  std::optional<SendResult<std::string>> waited;
  std::thread producer([&, &tx = tx] { waited = tx.send("second"); });
  std::this_thread::sleep_for(20ms);
  const auto dropped_at = std::chrono::steady_clock::now();
  { auto gone = std::move(rx); }
  producer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - dropped_at, 5s);
  ASSERT_TRUE(waited.has_value());
  ASSERT_FALSE(waited->has_value());
  EXPECT_EQ(waited->error(), "second");
}

void many_threads_keep_their_order(std::size_t capacity) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  auto [tx, rx] = make_channel<std::pair<int, int>>(capacity);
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

// Also with many senders waiting on a small channel at once: the takes that
// bring it down to half let them on, none is forgotten (odd capacities and
// one whose half is none too).
TEST(Channel, ManyThreadsSendingKeepEachSendersOrder) {
  for (const std::size_t capacity : {kUnbounded, std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
    SCOPED_TRACE(capacity);
    many_threads_keep_their_order(capacity);
  }
}

// A sender that waits on a full channel gets its turn although another one
// refills it with try_send far faster than the receiver takes: the receiver
// drains steadily, a sixteenth of the capacity a millisecond, never half
// between two refills. A refused try_send hands its value back, so the refiller loses
// nothing either.
TEST(Channel, AWaitingSenderIsNotStarvedByOneThatRefillsWithTrySend) {
  constexpr std::size_t kCapacity = 64;
  constexpr int kWaitedSends = 30;
  auto [tx, rx] = make_channel<std::pair<bool, int>>(kCapacity);
  std::atomic<bool> done{false};
  // Without a turn the send would wait for good: the receiver then goes,
  // which hands it its value back.
  const auto give_up_at = std::chrono::steady_clock::now() + 10s;
  const auto running = [&] { return !done && std::chrono::steady_clock::now() < give_up_at; };

  std::thread refiller([&running, sender = tx] {
    int next = 0;
    while (running()) {
      for (;;) {
        auto offered = sender.try_send({false, next});
        if (!offered) {
          EXPECT_EQ(offered.error(), std::make_pair(false, next));
          break;
        }
        ++next;
      }
      std::this_thread::sleep_for(50us);
    }
  });
  std::thread receiver([&running, rx = std::move(rx)]() mutable {
    int next_refill = 0;
    while (running()) {
      for (std::size_t i = 0; i < kCapacity / 16; ++i) {
        auto message = rx.try_recv();
        if (message.index() != 0) break;
        const auto [refilled, index] = std::get<0>(message);
        if (refilled) continue;
        EXPECT_EQ(index, next_refill);
        next_refill = index + 1;
      }
      std::this_thread::sleep_for(1ms);
    }
  });

  int sent = 0;
  std::chrono::steady_clock::duration longest{};
  while (sent < kWaitedSends && running()) {
    // Each send finds the channel full, as an occasional sender would.
    if (tx.queued() < kCapacity) {
      std::this_thread::sleep_for(100us);
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    if (!tx.send({true, sent})) break;
    longest = std::max(longest, std::chrono::steady_clock::now() - started);
    ++sent;
  }
  done = true;
  refiller.join();
  receiver.join();
  EXPECT_EQ(sent, kWaitedSends);
  EXPECT_LT(longest, 1s) << std::chrono::duration<double>(longest).count() << " s";
}

}  // namespace
}  // namespace quendrix::sync
