/*
 * Tests MemoryStore, an in-memory keyring store that records each call and can be told to fail.
 * The tests check that entries are replaced and removed, that injected failures hit only their
 * chosen operation and entry, and that stored bytes which are not UTF-8 come back as an error.
 */
#include "memory_store.h"

#include <gtest/gtest.h>

namespace quendrix::keyring {
namespace {

using Op = MemoryStore::Operation;

TEST(MemoryStore, StoresReplacesAndRemoves) {
  MemoryStore store;
  EXPECT_EQ(store.get("svc", "user").error(), StoreError::no_entry());
  ASSERT_TRUE(store.set("svc", "user", "alice"));
  ASSERT_TRUE(store.set("svc", "user", "bob"));
  EXPECT_EQ(store.get("svc", "user").value(), "bob");
  EXPECT_EQ(store.get("other", "user").error(), StoreError::no_entry());
  ASSERT_TRUE(store.remove("svc", "user"));
  EXPECT_EQ(store.remove("svc", "user").error(), StoreError::no_entry());
  // Seven calls were made: get, set, set, get, get, remove, remove. The first one recorded is the
  // opening Get.
  EXPECT_EQ(store.calls().front(), (MemoryStore::Call{Op::Get, "svc", "user"}));
  EXPECT_EQ(store.calls().size(), 7u);
}

TEST(MemoryStore, InjectedFailuresApplyPerOperationAndEntry) {
  MemoryStore store;
  ASSERT_TRUE(store.set("svc", "a", "1"));
  ASSERT_TRUE(store.set("svc", "b", "2"));
  // This failure is tied to Get on entry "b" only, so Get on "a" still succeeds.
  store.fail(Op::Get, StoreError::platform_failure("denied"), "b");
  store.fail(Op::Remove, StoreError::no_storage_access("gone"));

  EXPECT_EQ(store.get("svc", "a").value(), "1");
  EXPECT_EQ(store.get("svc", "b").error().text(), "Platform secure storage failure: denied");
  EXPECT_TRUE(store.set("svc", "b", "3"));
  EXPECT_EQ(store.remove("svc", "a").error().text(),
            "Couldn't access platform secure storage: gone");

  store.clear_failures();
  EXPECT_EQ(store.get("svc", "b").value(), "3");
  EXPECT_TRUE(store.remove("svc", "a"));
}

TEST(MemoryStore, ForeignBytesAreNotText) {
  MemoryStore store;
  // put_raw bypasses set's UTF-8 check, so bytes that are not text end up in the store.
  store.put_raw("svc", "user", "\xFF\xFE");
  EXPECT_EQ(store.get("svc", "user").error().text(), "Data is not UTF-8 encoded");
  EXPECT_EQ(store.set("svc", "user", "\xFF").error().kind, StoreErrorKind::Invalid);
  // The refused set leaves the raw bytes in place.
  EXPECT_EQ(store.peek("svc", "user"), "\xFF\xFE");
}

}  // namespace
}  // namespace quendrix::keyring
