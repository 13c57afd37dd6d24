#include "sync/waker.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sync/channel.h"

namespace quendrix::sync {
namespace {

bool readable(const Waker& waker) {
  pollfd pfd{waker.fd(), POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1;
}

// What signals a receiver's waker: a message, the last sender going, or
// either having happened before the waker was handed over.
TEST(Waker, ChannelSignalsOnMessagesAndOnTheLastSenderGone) {
  struct Case {
    const char* name;
    bool send_before;
    bool send_after;
    bool drop_copy;
    bool drop_last;
    bool signalled;
  };
  const Case cases[] = {
      {"nothing happened", false, false, false, false, false},
      {"message queued before", true, false, false, false, true},
      {"message sent after", false, true, false, false, true},
      {"one of two senders gone", false, false, true, false, false},
      {"every sender gone", false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = make_channel<int>();
    auto copy = std::make_unique<Sender<int>>(tx);
    auto last = std::make_unique<Sender<int>>(std::move(tx));
    if (c.send_before) {
      ASSERT_TRUE(last->send(1));
    }
    auto waker = std::make_shared<Waker>();
    ASSERT_TRUE(waker->usable());
    rx.wake(waker);
    if (c.send_after) {
      ASSERT_TRUE(last->send(2));
    }
    if (c.drop_copy) copy.reset();
    if (c.drop_last) last.reset();
    EXPECT_EQ(waker->signalled(), c.signalled);
    EXPECT_EQ(readable(*waker), c.signalled);
  }
}

// Cleared, the descriptor is quiet until the next signal; handing over the
// same waker again does not signal it anew.
TEST(Waker, ClearQuietsItUntilTheNextSignal) {
  auto [tx, rx] = make_channel<int>();
  auto waker = std::make_shared<Waker>();
  ASSERT_TRUE(tx.send(1));
  rx.wake(waker);
  waker->clear();
  rx.wake(waker);
  EXPECT_FALSE(readable(*waker));
  ASSERT_TRUE(tx.send(2));
  ASSERT_TRUE(tx.send(3));
  EXPECT_TRUE(readable(*waker));
  waker->clear();
  EXPECT_FALSE(readable(*waker));
  ASSERT_TRUE(tx.send(4));
  EXPECT_TRUE(readable(*waker));
}

// Senders on other threads while the receiver clears and drains: no message
// is left behind without the descriptor readable.
TEST(Waker, NoSignalIsLostBetweenClearAndDrain) {
  auto [tx, rx] = make_channel<int>();
  auto waker = std::make_shared<Waker>();
  rx.wake(waker);
  constexpr int kPerThread = 20'000;
  std::vector<std::jthread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([tx = tx] {
      for (int i = 0; i < kPerThread; ++i) (void)tx.send(i);
    });
  }
  { auto gone = std::move(tx); }
  int received = 0;
  for (;;) {
    pollfd pfd{waker->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10'000), 1) << "a message waited without a signal";
    waker->clear();
    bool ended = false;
    for (;;) {
      auto got = rx.try_recv();
      if (std::holds_alternative<int>(got)) {
        ++received;
        continue;
      }
      ended = std::holds_alternative<Disconnected>(got);
      break;
    }
    if (ended) break;
  }
  EXPECT_EQ(received, 4 * kPerThread);
}

// Clears racing signals from other threads: once the signallers are done, one
// clear leaves the descriptor quiet with the flag down. A descriptor left
// readable with the flag down would wake every wait at once, for good.
TEST(Waker, ClearsRacingSignalsEndQuiet) {
  for (int round = 0; round < 200; ++round) {
    Waker waker;
    std::atomic<bool> done{false};
    std::jthread clearer([&] {
      while (!done.load()) waker.clear();
    });
    {
      std::vector<std::jthread> signallers;
      for (int t = 0; t < 3; ++t) {
        signallers.emplace_back([&] {
          for (int i = 0; i < 200; ++i) waker.signal();
        });
      }
    }
    done.store(true);
    clearer.join();
    waker.clear();
    ASSERT_FALSE(readable(waker)) << "round " << round;
    ASSERT_FALSE(waker.signalled()) << "round " << round;
  }
}

}  // namespace
}  // namespace quendrix::sync
