#include "sync/folding_backlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrix::sync {
namespace {

const auto kAppend = [](std::string& waiting, std::string&& later) { waiting += later; };

std::vector<std::string> take_all(FoldingBacklog<char, std::string>& backlog) {
  std::vector<std::string> taken;
  while (!backlog.empty()) {
    taken.push_back(backlog.oldest());
    backlog.drop_oldest();
  }
  return taken;
}

// Folds land in the entry their key waits in, also once older entries were
// taken; a taken or sealed key starts a new entry.
TEST(FoldingBacklog, AKeyFoldsWhereItWaitsUntilItIsTakenOrSealed) {
  FoldingBacklog<char, std::string> backlog;
  backlog.fold('a', "a1", kAppend);
  backlog.add("x");
  backlog.fold('b', "b1", kAppend);
  EXPECT_TRUE(backlog.fold('a', "a2", kAppend));
  EXPECT_TRUE(backlog.oldest_is_keyed());
  backlog.drop_oldest();  // a1a2
  EXPECT_FALSE(backlog.waits('a'));
  EXPECT_FALSE(backlog.fold('a', "a3", kAppend));
  EXPECT_TRUE(backlog.fold('b', "b2", kAppend));
  backlog.seal();
  EXPECT_FALSE(backlog.fold('b', "b3", kAppend));
  EXPECT_TRUE(backlog.fold('b', "b4", kAppend));
  EXPECT_FALSE(backlog.fold('a', "a4", kAppend));
  EXPECT_EQ(take_all(backlog), (std::vector<std::string>{"x", "b1b2", "a3", "b3b4", "a4"}));
  EXPECT_FALSE(backlog.waits('b'));
}

}  // namespace
}  // namespace quendrix::sync
