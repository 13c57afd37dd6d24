#include "config/credential_migration.h"

#include <gtest/gtest.h>

#include "config/credentials.h"
#include "config/load_config.h"
#include "memory_store.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

using keyring::MemoryStore;
using Op = MemoryStore::Operation;

std::string config_file(const std::string& credential_lines) {
  return "# hand-written\n[broker]\nbase_url = \"https://demo.example.com\"\n" + credential_lines +
         "\n[tui]\nrefresh_ms = 50\n";
}

TEST(CredentialMigration, MovesOnlyCompletePairsAndRewritesOnlyAfterStoring) {
  const struct {
    const char* name;
    std::string credential_lines;
    std::optional<Op> failing;  // store operation that fails
    bool stored;
    bool rewritten;
  } cases[] = {
      {"both present", "username = \"alice\"\npassword = \"s3cret\"", {}, true, true},
      {"password empty", "username = \"alice\"\npassword = \"\"", {}, false, false},
      {"user name empty", "username = \"\"\npassword = \"s3cret\"", {}, false, false},
      {"password missing", "username = \"alice\"", {}, false, false},
      {"neither", "", {}, false, false},
      {"store refuses", "username = \"alice\"\npassword = \"s3cret\"", Op::Set, false, false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const std::string original = config_file(c.credential_lines);
    const auto path = dir.write("config.toml", original);
    auto config = load_config(path);
    ASSERT_TRUE(config) << c.name << ": " << config.error().display();
    const Config expected_after = [&] {
      Config expected = *config;
      expected.broker.username.reset();
      expected.broker.password.reset();
      return expected;
    }();
    MemoryStore store;
    if (c.failing) store.fail(*c.failing, keyring::StoreError::no_storage_access("no bus"));

    migrate_plaintext_credentials(*config, path, store);

    EXPECT_EQ(*config, expected_after) << c.name;
    EXPECT_EQ(load_credentials(store).has_value(), c.stored) << c.name;
    if (c.stored) {
      EXPECT_EQ(load_credentials(store).value(), (Credentials{"alice", "s3cret"}));
    }
    const std::string now = testing::read_file(path);
    EXPECT_EQ(now != original, c.rewritten) << c.name;
    if (c.rewritten) {
      EXPECT_EQ(now.find("s3cret"), std::string::npos) << now;
      EXPECT_EQ(load_config(path).value(), expected_after) << c.name;
    }
  }
}

TEST(CredentialMigration, FailedRewriteStillDropsTheValuesFromMemory) {
  testing::TempDir dir;
  const auto path = dir.write("config.toml", config_file("username = \"a\"\npassword = \"b\""));
  auto config = load_config(path);
  ASSERT_TRUE(config);
  MemoryStore store;
  // The loaded path now names a folder: the rewrite fails and is ignored.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);

  migrate_plaintext_credentials(*config, path, store);

  EXPECT_FALSE(config->broker.username);
  EXPECT_FALSE(config->broker.password);
  EXPECT_EQ(load_credentials(store).value(), (Credentials{"a", "b"}));
}

}  // namespace
}  // namespace quendrix
