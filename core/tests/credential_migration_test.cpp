/*
 * Tests take_plaintext_credentials, which in each case clears username and password from the
 * config and returns both as found, and the warning shown when a password must stay in the file in
 * the clear.
 */
#include "config/credential_migration.h"

#include <gtest/gtest.h>

namespace quendrix {
namespace {

// movable needs both values non-empty. password_stays is true only when a non-empty password has
// no non-empty username to be stored with.
TEST(CredentialMigration, OnlyCompletePairsMoveAndALonePasswordStays) {
  using Text = std::optional<std::string>;
  const struct {
    const char* name;
    Text username;
    Text password;
    bool movable;
    bool password_stays;
  } cases[] = {
      {"both present", "alice", "s3cret", true, false},
      {"password empty", "alice", "", false, false},
      {"password missing", "alice", {}, false, false},
      {"user name empty", "", "s3cret", false, true},
      {"user name missing", {}, "s3cret", false, true},
      {"neither", {}, {}, false, false},
  };
  for (const auto& c : cases) {
    Config config;
    config.broker.base_url = "https://demo.example.com";
    config.broker.username = c.username;
    config.broker.password = c.password;
    // The expected config is the input with both credentials reset, whatever they held.
    Config expected_after = config;
    expected_after.broker.username.reset();
    expected_after.broker.password.reset();

    const PlaintextCredentials taken = take_plaintext_credentials(config);

    EXPECT_EQ(config, expected_after) << c.name;
    EXPECT_EQ(taken.username, c.username) << c.name;
    EXPECT_EQ(taken.password, c.password) << c.name;
    EXPECT_EQ(taken.movable(), c.movable) << c.name;
    EXPECT_EQ(taken.password_stays(), c.password_stays) << c.name;
  }
}

// store_refused_reason puts the store's error display after "moving it to the credential store
// failed". kNoUsernameBeside gives the reason for a password without a username.
TEST(CredentialMigration, NoticeSaysWhereThePasswordIsAndWhy) {
  const auto refused = CoreError::config("Failed to save username to keyring: locked");
  EXPECT_EQ(password_in_clear_notice("/h/config.toml", store_refused_reason(refused)),
            "Warning: the password is still in /h/config.toml in the clear: moving it to the "
            "credential store failed (config error: Failed to save username to keyring: locked)");
  EXPECT_EQ(password_in_clear_notice("c.toml", kNoUsernameBeside),
            "Warning: the password is still in c.toml in the clear: the file sets no username to "
            "store it with");
}

}  // namespace
}  // namespace quendrix
