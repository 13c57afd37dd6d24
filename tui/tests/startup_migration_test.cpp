#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Runs `script` under bash in a keyring of its own (a fresh session, so no
// other test sees the entries), with the program as $1 and `config` as $2.
std::string run_in_keyring(const std::string& script, const fs::path& config) {
  const char* source_dir = std::getenv("QUENDRIX_SOURCE_DIR");
  const char* binary_dir = std::getenv("QUENDRIX_BINARY_DIR");
  if (source_dir == nullptr || binary_dir == nullptr) return "<no source or binary folder>";
  const std::string command =
      "env -u QUENDRIX_IN_KEYRING_SESSION timeout 60 bash " +
      single_quoted((fs::path(source_dir) / "scripts" / "with-keyring").string()) + " bash -c " +
      single_quoted(script) + " migration " +
      single_quoted((fs::path(binary_dir) / "tui" / "quendrix-tui").string()) + " " +
      single_quoted(config.string()) + " 2>/dev/null";
  return testing::run_command(command);
}

const std::string kLookUpCredentials =
    "secret-tool lookup service quendrix username username; echo; "
    "secret-tool lookup service quendrix username password";

// The program on a terminal of its own (script's pseudo-terminal), quit
// with q once the credential store holds the password: the move runs after
// the screen is up, and an answer that came before q is still handled.
// $1 goes before the program ($2, with the configuration $3); its screen and
// its standard error end up in $3.out.
const std::string kRunOnATerminal =
    "run_on_a_terminal() { "
    "  (for _ in $(seq 300); do "
    "     [ \"$(secret-tool lookup service quendrix username password)\" = 'pa ss' ] && break; "
    "     sleep 0.1; done; printf q) | "
    "  TERM=xterm-256color script -qec \"$1 exec '$2' -c '$3'\" /dev/null >\"$3.out\" 2>&1; }; ";

const std::string kPlaintextConfig =
    "[broker]\n"
    "base_url = \"https://demo.example.com\"\n"
    "username = \"trader\"\n"
    "password = \"pa ss\"\n";

TEST(StartupMigration, ProgramMovesPlaintextCredentialsIntoTheKeyring) {
  testing::TempDir dir;
  const auto config = dir.write("config.toml", kPlaintextConfig);

  EXPECT_EQ(
      run_in_keyring(kRunOnATerminal + "run_on_a_terminal '' \"$1\" \"$2\"; " + kLookUpCredentials,
                     config),
      "trader\npa ss");
  const std::string rewritten = testing::read_file(config);
  EXPECT_EQ(rewritten.find("username"), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten.find("pa ss"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("base_url = \"https://demo.example.com\""), std::string::npos)
      << rewritten;
}

// Under a file-size limit the rewrite fails instead of the process being
// killed: the program goes on to q, the file and its folder stay as they
// were, and one line says the password is still in the file.
TEST(StartupMigration, FileSizeLimitFailsTheRewriteWithoutEndingTheProgram) {
  testing::TempDir dir;
  const std::string content = "theme = \"" + std::string(2000, 't') + "\"\n" + kPlaintextConfig;
  const auto config = dir.write("config.toml", content);

  EXPECT_EQ(run_in_keyring(kRunOnATerminal +
                               "run_on_a_terminal 'ulimit -f 1;' \"$1\" \"$2\"; "
                               "echo \"status $?\"; " +
                               kLookUpCredentials,
                           config),
            "status 0\ntrader\npa ss");
  EXPECT_EQ(testing::read_file(config), content);
  const std::string out = testing::read_file(config.string() + ".out");
  EXPECT_NE(out.find("Warning: the password is still in " + config.string() +
                     " in the clear: it is in the credential store now, but the file could not "
                     "be rewritten"),
            std::string::npos)
      << out;
  fs::remove(config.string() + ".out");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{config});
}

// A password without a user name stays in the file, and one line says so
// before the screen comes up.
TEST(StartupMigration, PasswordWithoutUsernameIsSaidToStayInTheFile) {
  testing::TempDir dir;
  const std::string content =
      "[broker]\nbase_url = \"https://demo.example.com\"\npassword = \"x\"\n";
  const auto config = dir.write("config.toml", content);

  EXPECT_EQ(run_in_keyring("\"$1\" -c \"$2\" </dev/null 2>&1 >/dev/null | head -1", config),
            "Warning: the password is still in " + config.string() +
                " in the clear: the file sets no username to store it with\n");
  EXPECT_EQ(testing::read_file(config), content);
}

}  // namespace
}  // namespace quendrix
