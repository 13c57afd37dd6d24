/*
 * Runs LibsecretStore against a live Secret Service in a private keyring. Each test is skipped
 * when no such keyring is present, and each works under its own service name so that its items
 * never meet another test's. The tests cover set/get/remove, values coming back exactly, items
 * written by secret-tool, and four threads writing at once.
 */
#include "keyring/libsecret_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "keyring_session.h"

namespace quendrix::keyring {
namespace {

using quendrix::testing::in_private_keyring;
using quendrix::testing::run_command;

// A service name of this test alone, so tests running in parallel against
// the one keyring never touch each other's items.
std::string own_service() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id is added to the test name so that the same test running in two processes still
  // gets two services.
  return std::string("quendrix-test-") + info->name() + "-" + std::to_string(::getpid());
}

// Writes an item the way another program would: through secret-tool, which
// tags it with no schema, optionally with one more attribute of its own.
void foreign_store(const std::string& service, const std::string& entry, const std::string& bytes,
                   const std::string& extra_attribute = {}) {
  // When `extra_attribute` is empty, the item carries only the service and username attributes,
  // which are the two the store matches on.
  run_command("secret-tool store --label=foreign service " + service + " username " + entry + " " +
                  extra_attribute,
              bytes);
}

class LibsecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped rather than failed, so the suite still passes where no private keyring
    // is running.
    if (!in_private_keyring()) GTEST_SKIP() << "needs scripts/with-keyring";
    service_ = own_service();
  }

  LibsecretStore store_;
  std::string service_;
};

TEST_F(LibsecretStoreTest, RoundTripVisibleToSecretTool) {
  EXPECT_EQ(store_.get(service_, "password").error(), StoreError::no_entry());
  ASSERT_TRUE(store_.set(service_, "password", "first"));
  // The second set replaces the first value under the same entry. The literal is split because
  // `\xC3\xA9c` would otherwise read `c` as one more hex digit.
  ASSERT_TRUE(store_.set(service_, "password",
                         "s\xC3\xA9"
                         "cret"));
  EXPECT_EQ(store_.get(service_, "password").value(),
            "s\xC3\xA9"
            "cret");
  // Reading through secret-tool shows that the item's attributes can be found by another client
  // too.
  EXPECT_EQ(quendrix::testing::secret_tool_lookup(service_, "password"),
            "s\xC3\xA9"
            "cret");
  // Items are matched on both attributes, so another entry under the same service stays absent.
  EXPECT_EQ(store_.get(service_, "username").error(), StoreError::no_entry());

  ASSERT_TRUE(store_.remove(service_, "password"));
  EXPECT_EQ(store_.get(service_, "password").error(), StoreError::no_entry());
  // Removing an item that is already gone reports `no_entry` rather than succeeding.
  EXPECT_EQ(store_.remove(service_, "password").error(), StoreError::no_entry());
}

TEST_F(LibsecretStoreTest, ValuesComeBackByteForByte) {
  // The values are an empty string, a newline, an embedded NUL (its length of 10 is given so the
  // string is not cut there) and 20000 bytes. Each one overwrites the previous value of the same
  // entry.
  const std::string values[] = {"", "line\nbreak", std::string("nul\0inside", 10),
                                std::string(20000, 'x')};
  for (const auto& value : values) {
    ASSERT_TRUE(store_.set(service_, "value", value));
    EXPECT_EQ(store_.get(service_, "value").value(), value);
  }
}

TEST_F(LibsecretStoreTest, ItemsOfOtherPrograms) {
  foreign_store(service_, "plain", "from-elsewhere");
  EXPECT_EQ(store_.get(service_, "plain").value(), "from-elsewhere");

  foreign_store(service_, "binary", "\xFF\xFE");
  // Bytes that are not UTF-8 are refused on read and are not returned raw.
  EXPECT_EQ(store_.get(service_, "binary").error().text(), "Data is not UTF-8 encoded");

  // Our own item and a foreign one that also carries our two attributes:
  // neither wins.
  ASSERT_TRUE(store_.set(service_, "twice", "ours"));
  foreign_store(service_, "twice", "theirs", "origin elsewhere");
  // Both writes refuse instead of choosing one of the two matching items.
  for (auto result : {store_.set(service_, "twice", "x"), store_.remove(service_, "twice")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, StoreErrorKind::Ambiguous);
  }
  auto read = store_.get(service_, "twice");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().matches.size(), 2u);
  EXPECT_TRUE(read.error().text().starts_with("Entry is matched by 2 credentials: [/org/"))
      << read.error().text();
}

TEST_F(LibsecretStoreTest, ParallelCallersOnDifferentEntries) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread has its own entry and its own slot in `failures`, so threads share neither an
    // item nor a counter.
    threads.emplace_back([&, t] {
      const std::string entry = "entry" + std::to_string(t);
      for (int i = 0; i < 5; ++i) {
        const std::string value = entry + "-" + std::to_string(i);
        auto stored = store_.set(service_, entry, value);
        auto read = store_.get(service_, entry);
        if (!stored || !read || *read != value) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quendrix::keyring
