/*
 * Tests save_credentials and load_credentials against MemoryStore, which records each call and can
 * fail chosen operations, and once against LibsecretStore in a private keyring session.
 * Credentials are two entries, username and password, under a service name that defaults to
 * quendrix. Saving writes the username and then the password, and loading reads them in that order
 * and stops at the first failure. Store errors become config errors that name the entry and
 * whether it was a load or a save.
 */
#include "config/credentials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "keyring/libsecret_store.h"
#include "keyring_session.h"
#include "memory_store.h"

namespace quendrix {
namespace {

using keyring::MemoryStore;
using keyring::StoreError;
using Op = MemoryStore::Operation;

// The recorded calls pin the order: both sets, then both gets, all under the service quendrix.
TEST(Credentials, SaveThenLoadUsesTheTwoEntriesInOrder) {
  MemoryStore store;
  ASSERT_TRUE(save_credentials(store, "alice", "pa\"ss"));
  EXPECT_EQ(load_credentials(store).value(), (Credentials{"alice", "pa\"ss"}));
  const std::vector<MemoryStore::Call> expected = {
      {Op::Set, "quendrix", "username"},
      {Op::Set, "quendrix", "password"},
      {Op::Get, "quendrix", "username"},
      {Op::Get, "quendrix", "password"},
  };
  EXPECT_EQ(store.calls(), expected);
}

// gets counts the reads attempted. A missing or unreadable username stops loading after one read,
// so the password is never asked for.
TEST(Credentials, LoadFailures) {
  const struct {
    const char* name;
    bool username_stored;
    std::optional<std::string> failing_entry;  // failure injected on get
    const char* display;
    std::size_t gets;  // reads attempted
  } cases[] = {
      {"empty store",
       false,
       {},
       "config error: Failed to load username from keyring: No matching entry found in secure "
       "storage",
       1},
      {"password missing",
       true,
       {},
       "config error: Failed to load password from keyring: No matching entry found in secure "
       "storage",
       2},
      {"user name unreadable", true, "username",
       "config error: Failed to load username from keyring: Couldn't access platform secure "
       "storage: no bus",
       1},
  };
  for (const auto& c : cases) {
    MemoryStore store;
    // Only the username is ever stored here, so whenever the username reads back, the password
    // read finds nothing.
    if (c.username_stored) {
      ASSERT_TRUE(store.set("quendrix", "username", "alice"));
    }
    if (c.failing_entry) {
      // The failure applies only to gets of the named entry.
      store.fail(Op::Get, StoreError::no_storage_access("no bus"), *c.failing_entry);
    }
    auto loaded = load_credentials(store);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().kind(), CoreErrorKind::Config) << c.name;
    EXPECT_EQ(loaded.error().display(), c.display) << c.name;
    std::size_t gets = 0;
    for (const auto& call : store.calls()) gets += call.operation == Op::Get;
    EXPECT_EQ(gets, c.gets) << c.name;
  }
}

// Each StoreError kind's own text follows the "Failed to load username from keyring:" prefix. The
// failure is set without an entry name, and loading stops at the username.
TEST(Credentials, StoreErrorTextsReachTheMessage) {
  const struct {
    StoreError error;
    const char* text;
  } cases[] = {
      {StoreError::bad_encoding(),
       "Failed to load username from keyring: Data is not UTF-8 encoded"},
      {StoreError::ambiguous({"a", "b"}),
       "Failed to load username from keyring: Entry is matched by 2 credentials: [a, b]"},
      {StoreError::platform_failure("denied"),
       "Failed to load username from keyring: Platform secure storage failure: denied"},
  };
  for (const auto& c : cases) {
    MemoryStore store;
    store.fail(Op::Get, c.error);
    EXPECT_EQ(load_credentials(store).error(), CoreError::config(c.text));
  }
}

// A refused username write happens before the password write, so both old values stay.
TEST(Credentials, RefusedUserNameWritesNothing) {
  MemoryStore store;
  ASSERT_TRUE(save_credentials(store, "old-user", "old-pass"));
  store.fail(Op::Set, StoreError::too_long("username", 512), "username");
  EXPECT_EQ(save_credentials(store, "new-user", "new-pass").error(),
            CoreError::config("Failed to save username to keyring: Attribute 'username' is longer "
                              "than platform limit of 512 chars"));
  // Failures are cleared so the following load can read the entries.
  store.clear_failures();
  EXPECT_EQ(load_credentials(store).value(), (Credentials{"old-user", "old-pass"}));
}

// The username is written first and is not rolled back when the password write fails. This leaves
// the new user name paired with the old password.
TEST(Credentials, RefusedPasswordKeepsTheNewUserName) {
  MemoryStore store;
  ASSERT_TRUE(save_credentials(store, "old-user", "old-pass"));
  store.fail(Op::Set, StoreError::invalid("password", "rejected"), "password");
  EXPECT_EQ(save_credentials(store, "new-user", "new-pass").error(),
            CoreError::config(
                "Failed to save password to keyring: Attribute password is invalid: rejected"));
  EXPECT_EQ(load_credentials(store).value(), (Credentials{"new-user", "old-pass"}));
}

// Through the session's real Secret Service, inside scripts/with-keyring only.
TEST(CredentialsInKeyring, RoundTripVisibleToSecretTool) {
  // The test is skipped outside a private keyring session; the process id in the service name
  // keeps entries from parallel runs apart.
  if (!testing::in_private_keyring()) GTEST_SKIP() << "needs scripts/with-keyring";
  const std::string service = "quendrix-credentials-" + std::to_string(::getpid());
  keyring::LibsecretStore store;

  EXPECT_EQ(load_credentials(store, service).error(),
            CoreError::config("Failed to load username from keyring: No matching entry found in "
                              "secure storage"));
  ASSERT_TRUE(save_credentials(store, "trader", "first", service));
  // The second save for the same service replaces the first password.
  ASSERT_TRUE(save_credentials(store, "trader", "p\xC3\xA4ss word", service));
  EXPECT_EQ(load_credentials(store, service).value(), (Credentials{"trader", "p\xC3\xA4ss word"}));

  // secret_tool_lookup reads the password through a separate client, showing the entry is stored
  // where outside tools find it.
  EXPECT_EQ(testing::secret_tool_lookup(service, "password"), "p\xC3\xA4ss word");

  // Both entries are removed so the session keyring is left without them.
  ASSERT_TRUE(store.remove(service, "username"));
  ASSERT_TRUE(store.remove(service, "password"));
}

}  // namespace
}  // namespace quendrix
