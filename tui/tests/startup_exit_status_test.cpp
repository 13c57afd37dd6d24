/*
 * Runs the built quendrix-tui binary as a child process and checks its exit status and what it
 * writes to standard output and standard error, for help, rejected command lines, configuration
 * errors and a loaded configuration. SetUp finds the binary through QUENDRIX_BINARY_DIR, write
 * puts input files into a per-test temporary folder, and run spawns the program with input from
 * /dev/null and both outputs sent to files in that folder, then waits and reads them back. APPDATA
 * is dropped from the inherited environment unless a case supplies it, so each case decides
 * whether a default configuration path can be found.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_dir.h"

// Declared here because run copies the process environment from it.
extern char** environ;

namespace quendrix {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A status of -1 means the spawn failed or the child did not exit normally, so it fails every
// status expectation.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class StartupExitStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary_dir = std::getenv("QUENDRIX_BINARY_DIR");
    // A failed assertion in SetUp ends the test before any run happens.
    ASSERT_NE(binary_dir, nullptr);
    binary_ = fs::path(binary_dir) / "tui" / "quendrix-tui";
  }

  // Parent folders are created so nested paths such as appdata/quendrix/config.toml work; an
  // existing file is overwritten.
  fs::path write(const fs::path& relative, const std::string& content) {
    const fs::path file = dir_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  // A file that cannot be opened yields an empty string.
  static std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Runs the program with the given arguments; APPDATA is removed from the
  // environment unless `appdata` is given.
  Outcome run(const std::vector<std::string>& args,
              const std::optional<std::string>& appdata = std::nullopt) {
    // Copies every entry except APPDATA, so a value from the test runner never leaks into a case.
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("APPDATA=")) env.emplace_back(*entry);
    }
    if (appdata) env.push_back("APPDATA=" + *appdata);

    std::vector<std::string> words = {binary_.string()};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers point into the strings held by words and env, which must stay alive and
    // unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Both files are truncated on every run, so each run reads only its own output.
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // On spawn failure the default Outcome is returned, with status -1 and empty output.
    if (spawned != 0) return {};

    int wait_status = 0;
    // Retries only when a signal interrupts the wait; any other error leaves wait_status at 0.
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    Outcome outcome;
    // A child ended by a signal gets -1 rather than a made-up exit code.
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    outcome.out = slurp(out);
    outcome.err = slurp(err);
    return outcome;
  }

  fs::path binary_;
  testing::TempDir temp_dir_;
  // Must stay declared after temp_dir_, because members are initialized in declaration order and
  // this reads the folder's path.
  const fs::path dir_ = temp_dir_.path();
};

const std::string kValidConfig = "[broker]\nbase_url = \"https://demo\"\n";

TEST_F(StartupExitStatus, HelpGoesToStandardOutputWithStatusZero) {
  for (const char* flag : {"-h", "--help"}) {
    const Outcome outcome = run({flag});
    EXPECT_EQ(outcome.status, 0) << flag;
    EXPECT_THAT(outcome.out, HasSubstr("Velmorant TUI"));
    EXPECT_THAT(outcome.out, HasSubstr("-c,--config <CONFIG>"));
    EXPECT_THAT(outcome.out, HasSubstr("Path to config file"));
    EXPECT_THAT(outcome.out, HasSubstr("--debug-log <DEBUG_LOG>"));
    EXPECT_THAT(outcome.out,
                HasSubstr("Write debug logs to this file (overrides config tui.debug_log)"));
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(StartupExitStatus, RejectedCommandLinesEndWithStatusTwo) {
  const fs::path config = write("config.toml", kValidConfig);
  // Each of these is expected to be refused before any file is read: an unsupported flag, a stray
  // argument, an option without its value, a repeated option, and a path containing a byte that is
  // not valid UTF-8.
  const std::vector<std::vector<std::string>> rejected = {
      {"--version"},
      {"--unknown"},
      {"stray"},
      {"--config"},
      {"--debug-log"},
      {"-c", config.string(), "extra"},
      {"-c", config.string(), "-c", config.string()},
      {"-c", "caf\xE9.toml"},
  };
  for (const auto& args : rejected) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, HasSubstr("Usage: quendrix-tui"));
  }
}

TEST_F(StartupExitStatus, ConfigurationErrorsEndWithStatusOne) {
  const fs::path missing = dir_ / "missing.toml";
  // This file sits where the default path would be, but only a case that sets APPDATA to
  // dir_/appdata can reach it.
  write("appdata/quendrix/config.toml", kValidConfig);
  // Parses as TOML but lacks the required broker table.
  const fs::path broken = write("broken.toml", "[tui]\nrefresh_ms = 1\n");
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> appdata;
    std::string err;
  } cases[] = {
      {{}, std::nullopt, "Config error: config error: Cannot determine APPDATA directory\n"},
      {{}, "\xFF", "Config error: config error: Cannot determine APPDATA directory\n"},
      {{"--config", missing.string()},
       std::nullopt,
       "Config error: config error: Config file not found: " + missing.string() +
           ". Copy config.example.toml to " + missing.string() + "\n"},
      // An empty value is used as given, not replaced by the default path.
      {{"--config", ""},
       (dir_ / "appdata").string(),
       "Config error: config error: Config file not found: . Copy config.example.toml to \n"},
      {{"-c", broken.string()},
       std::nullopt,
       "Config error: config error: Failed to parse " + broken.string() +
           ": missing field `broker`\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome outcome = run(c.args, c.appdata);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
  }
}

// A loaded configuration goes on to the full-screen loop, which needs a
// terminal; here standard output is a file.
TEST_F(StartupExitStatus, LoadedConfigurationWithoutATerminalIsATuiError) {
  const fs::path config = write("config.toml", kValidConfig);
  // Used only by the last case, which gives no --config and so relies on the default path under
  // APPDATA.
  write("appdata/quendrix/config.toml", kValidConfig);
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> appdata;
  } cases[] = {
      {{"--config", config.string()}, std::nullopt},
      {{"-c", config.string(), "--debug-log", ""}, std::nullopt},
      {{"--config=" + config.string()}, std::nullopt},
      {{}, (dir_ / "appdata").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome outcome = run(c.args, c.appdata);
    EXPECT_EQ(outcome.status, 1);
    // Every case gets past configuration loading; the failure comes only because standard output
    // was redirected to a file.
    EXPECT_EQ(outcome.err, "TUI error: standard output is not a terminal\n");
    EXPECT_EQ(outcome.out, "");
  }
}

}  // namespace
}  // namespace quendrix
