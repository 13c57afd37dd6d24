/*
 * Checks that DetachingThread lets go of a running thread when it is destroyed or assigned over,
 * instead of joining the thread or ending the program.
 */
#include "sync/detaching_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace quendrix::sync {
namespace {

using namespace std::chrono_literals;

TEST(DetachingThread, DroppingARunningThreadLetsItFinish) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::atomic<bool>>(false);
  {
    // Release is set only after the handle is gone, so a destructor that joined would hang here.
    DetachingThread handle(std::thread([finished, release] {
      while (!release->load()) std::this_thread::sleep_for(1ms);
      finished->store(true);
    }));
    EXPECT_TRUE(handle.joinable());
  }
  release->store(true);
  for (int i = 0; i < 5000 && !finished->load(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(finished->load());
}

TEST(DetachingThread, MoveAssignmentReleasesTheOldThread) {
  DetachingThread handle(std::thread([] {}));
  // A plain std::thread calls std::terminate when a joinable one is assigned over.
  handle = DetachingThread(std::thread([] {}));
  EXPECT_TRUE(handle.joinable());
  handle.join();
  EXPECT_FALSE(handle.joinable());
}

}  // namespace
}  // namespace quendrix::sync
