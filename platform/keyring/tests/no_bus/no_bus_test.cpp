/*
 * Checks that when no session bus answers, each of get, set and remove fails with
 * `NoStorageAccess`, the storage-access prefix and a non-empty detail.
 */
#include <gtest/gtest.h>

#include "keyring/libsecret_store.h"
#include "keyring_session.h"

namespace quendrix::keyring {
namespace {

// Runs in its own process so no earlier test has connected.
TEST(LibsecretWithoutBus, EveryOperationCannotAccessTheStore) {
  ::quendrix::testing::use_a_dead_session_bus();

  LibsecretStore store;
  auto read = store.get("quendrix", "username");
  // The read's error is converted into a `StoreResult<void>` so that one loop checks all three
  // results.
  const StoreResult<void> results[] = {
      read ? StoreResult<void>{} : std::unexpected(read.error()),
      store.set("quendrix", "username", "alice"),
      store.remove("quendrix", "username"),
  };
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StoreErrorKind::NoStorageAccess);
    EXPECT_TRUE(result.error().text().starts_with("Couldn't access platform secure storage: "));
    EXPECT_FALSE(result.error().detail.empty());
  }
}

}  // namespace
}  // namespace quendrix::keyring
