/*
 * Checks the message text of each StoreError kind, and the checks that `check_entry` and
 * `check_secret` apply to service, entry and secret.
 */
#include "keyring/credential_store.h"

#include <gtest/gtest.h>

namespace quendrix::keyring {
namespace {

TEST(StoreError, TextOfEveryKind) {
  const struct {
    StoreError error;
    const char* text;
  } cases[] = {
      {StoreError::platform_failure("boom"), "Platform secure storage failure: boom"},
      {StoreError::no_storage_access("no bus"), "Couldn't access platform secure storage: no bus"},
      {StoreError::no_entry(), "No matching entry found in secure storage"},
      {StoreError::bad_encoding(), "Data is not UTF-8 encoded"},
      {StoreError::too_long("user", 512),
       "Attribute 'user' is longer than platform limit of 512 chars"},
      {StoreError::invalid("service", "empty"), "Attribute service is invalid: empty"},
      {StoreError::ambiguous({"/a/1", "/a/2"}), "Entry is matched by 2 credentials: [/a/1, /a/2]"},
  };
  // Texts are compared in full. For example, `ambiguous` gives the count, then the paths in
  // brackets separated by `, `.
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

// Empty entries and secrets pass. Non-UTF-8 service or secret text and a NUL in the entry fail,
// and the entry's error names it `user`.
TEST(StoreError, EntryAndSecretChecks) {
  const struct {
    std::string service, entry, secret;
    const char* failure;  // nullptr: accepted
  } cases[] = {
      {"quendrix", "username", "p\xC3\xA4ss\nword", nullptr},
      {"quendrix", "", "", nullptr},
      {"quen\xFF", "username", "x", "Attribute service is invalid: not UTF-8 text"},
      {"quendrix", std::string("user\0x", 6), "x",
       "Attribute user is invalid: contains a NUL character"},
      {"quendrix", "username", "\xC0\xAF", "Attribute secret is invalid: not UTF-8 text"},
  };
  for (const auto& c : cases) {
    auto entry = check_entry(c.service, c.entry);
    // The secret is checked only if the entry passed; otherwise the entry's error is carried
    // forward, so one expected text covers both checks.
    auto secret = entry ? check_secret(c.secret) : entry;
    if (c.failure) {
      ASSERT_FALSE(secret) << c.failure;
      EXPECT_EQ(secret.error().text(), c.failure);
    } else {
      // gtest evaluates the streamed message only on failure, so `error()` is never read from a
      // success.
      EXPECT_TRUE(secret) << secret.error().text();
    }
  }
}

}  // namespace
}  // namespace quendrix::keyring
