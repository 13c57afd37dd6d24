#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "keyring_session.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

std::string single_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The program started on a configuration holding plaintext credentials, in a
// keyring of its own (a fresh session, so no other test sees the entries).
TEST(StartupMigration, ProgramMovesPlaintextCredentialsIntoTheKeyring) {
  const char* source_dir = std::getenv("QUENDRIX_SOURCE_DIR");
  const char* binary_dir = std::getenv("QUENDRIX_BINARY_DIR");
  ASSERT_NE(source_dir, nullptr);
  ASSERT_NE(binary_dir, nullptr);
  testing::TempDir dir;
  const auto config = dir.write("config.toml",
                                "[broker]\n"
                                "base_url = \"https://demo.example.com\"\n"
                                "username = \"trader\"\n"
                                "password = \"pa ss\"\n");

  const std::string script =
      "\"$1\" -c \"$2\" </dev/null >/dev/null 2>&1; "
      "secret-tool lookup service quendrix username username; echo; "
      "secret-tool lookup service quendrix username password";
  const std::string command =
      "env -u QUENDRIX_IN_KEYRING_SESSION timeout 60 bash " +
      single_quoted((fs::path(source_dir) / "scripts" / "with-keyring").string()) + " bash -c " +
      single_quoted(script) + " migration " +
      single_quoted((fs::path(binary_dir) / "tui" / "quendrix-tui").string()) + " " +
      single_quoted(config.string()) + " 2>/dev/null";

  EXPECT_EQ(testing::run_command(command), "trader\npa ss");
  const std::string rewritten = testing::read_file(config);
  EXPECT_EQ(rewritten.find("username"), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten.find("pa ss"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("base_url = \"https://demo.example.com\""), std::string::npos)
      << rewritten;
}

}  // namespace
}  // namespace quendrix
