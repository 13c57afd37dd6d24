#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "keyring/libsecret_store.h"

namespace quendrix::keyring {
namespace {

// A session bus address that names nothing: libsecret cannot reach any
// Secret Service. Runs in its own process so no earlier test has connected.
TEST(LibsecretWithoutBus, EveryOperationCannotAccessTheStore) {
  const auto dead = std::filesystem::temp_directory_path() / "quendrix-no-bus-here" / "socket";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dead.string()).c_str(), 1);
  ::unsetenv("DISPLAY");

  LibsecretStore store;
  auto read = store.get("quendrix", "username");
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
