/*
 * Tests the debug log. expand_home and choose_debug_log_path decide the path. open_debug_log_file
 * accepts only regular files and creates new files readable by their owner alone. DebugLog drops
 * lines written before any open, appends to existing files, keeps its current file when a later
 * open fails, and writes each line whole, even from two threads. Control characters and characters
 * that reorder or split text are escaped so each entry stays on one line. The process-wide
 * open_debug_log and debug_log pair is checked last. Each DebugLogTest gets a fresh temporary
 * directory.
 */
#include "debug_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

class DebugLogTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string read(const std::string& file) { return testing::read_file(file); }

  testing::TempDir temp_;
  // dir_ refers into temp_, so temp_ must be declared before it; members are initialised in
  // declaration order.
  const fs::path& dir_ = temp_.path();
};

TEST(ExpandHome, OnlyTheTildeSlashPrefixIsExpanded) {
  struct Case {
    std::string path;
    std::optional<std::string> home;
    std::string expected;
  };
  // Only a leading "~/" is replaced. A missing home becomes ".", an empty home yields
  // "/debug.log", a home containing the byte \xff is treated like a missing one, and a backslash
  // home is joined with "/". "~" alone, "~\", "~me/" and a "~" elsewhere in the path are left as
  // written.
  const std::vector<Case> cases = {
      {"~/logs/debug.log", "/home/me", "/home/me/logs/debug.log"},
      {"~/logs/debug.log", std::nullopt, "./logs/debug.log"},
      {"~/debug.log", "", "/debug.log"},
      {"~/debug.log", std::string("/home/\xff"), "./debug.log"},
      {"~/debug.log", "C:\\Users\\me", "C:\\Users\\me/debug.log"},
      {"~", "/home/me", "~"},
      {"~\\debug.log", "/home/me", "~\\debug.log"},
      {"~me/debug.log", "/home/me", "~me/debug.log"},
      {"logs/~/debug.log", "/home/me", "logs/~/debug.log"},
      {"", "/home/me", ""},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> home =
        c.home ? std::optional<std::string_view>(*c.home) : std::nullopt;
    EXPECT_EQ(expand_home(c.path, home), c.expected) << c.path;
  }
}

TEST(ChooseDebugLogPath, CommandLineWinsEvenWhenEmpty) {
  using Opt = std::optional<std::string>;
  EXPECT_EQ(choose_debug_log_path(Opt("cli.log"), Opt("cfg.log")), Opt("cli.log"));
  // An empty command-line value still beats the config value; the config value is used only when
  // the command line gives none.
  EXPECT_EQ(choose_debug_log_path(Opt(""), Opt("cfg.log")), Opt(""));
  EXPECT_EQ(choose_debug_log_path(std::nullopt, Opt("cfg.log")), Opt("cfg.log"));
  EXPECT_EQ(choose_debug_log_path(std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(DebugLogTest, LinesAreDroppedUntilAFileIsOpened) {
  DebugLog log;
  // This line is discarded because no file is open yet; it does not wait for one.
  log.write("before {}", 1);
  log.open(path("debug.log"), std::nullopt);
  log.write("after {}", 2);
  EXPECT_EQ(read(path("debug.log")), "after 2\n");
}

TEST_F(DebugLogTest, APeersTextStaysOneLineWithItsControlsShown) {
  DebugLog log;
  log.open(path("debug.log"), std::nullopt);
  // The newline becomes a space, so "{\n  " turns into "{" followed by three spaces. ESC is shown
  // as ^[ and BEL as ^G, so the peer cannot retitle or move the terminal.
  log.write("connection failed: {}", "Login failed: {\n  \"m\": \"\x1B]0;peer-title\x07\"\n}");
  EXPECT_EQ(read(path("debug.log")),
            "connection failed: Login failed: {   \"m\": \"^[]0;peer-title^G\" }\n");
}

TEST_F(DebugLogTest, TextThatWouldReorderOrSplitTheLineIsShownByItsCodes) {
  DebugLog log;
  log.open(path("debug.log"), std::nullopt);
  log.write("account {} symbol {}", "U\u202E12-34\u2066", "AB\u2028CD\u2029\u200B\uFEFF");
  EXPECT_EQ(read(path("debug.log")), "account U\\u202E12-34\\u2066 symbol AB CD \\u200B\\uFEFF\n");
}

TEST_F(DebugLogTest, HomeExpansionCreatesTheMissingDirectories) {
  DebugLog log;
  // The home is the temp dir, so the path expands below it and the folders a and b are created.
  // The non-ASCII arrow is an ordinary character and passes through unchanged.
  log.open("~/a/b/debug.log", dir_.string());
  log.write("active symbol \u2192 {}", "EURUSD");
  EXPECT_EQ(read(path("a/b/debug.log")), "active symbol \u2192 EURUSD\n");
}

TEST_F(DebugLogTest, ExistingTextIsAppendedToAndReopeningKeepsAppending) {
  { std::ofstream(path("debug.log"), std::ios::binary) << "old line\n"; }
  DebugLog log;
  log.open(path("debug.log"), std::nullopt);
  log.write("first");
  // Opening the same file again appends to it rather than truncating it.
  log.open(path("debug.log"), std::nullopt);
  log.write("second");
  EXPECT_EQ(read(path("debug.log")), "old line\nfirst\nsecond\n");
}

TEST_F(DebugLogTest, AFailedOpenKeepsThePreviousFileInUse) {
  { std::ofstream(path("plain-file")) << "x"; }
  DebugLog log;
  log.open(path("first.log"), std::nullopt);
  // An empty path, a parent that sits under a regular file, and a directory all fail, and
  // first.log stays in use throughout.
  log.open("", std::nullopt);
  log.open(path("plain-file/sub/debug.log"), std::nullopt);  // parent cannot be created
  log.open(dir_.string(), std::nullopt);                     // a directory
  log.write("still here");
  EXPECT_EQ(read(path("first.log")), "still here\n");
  // The failed open does not leave part of the folder chain behind.
  EXPECT_FALSE(fs::exists(path("plain-file/sub")));
}

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails. Since 0
// never matches an expected mode, a missing path fails the check.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The log may get whole request and push bodies: under a umask that lets
// every local user read, a new file and the folders made for it are its
// user's alone. A file that was there keeps its mode.
TEST_F(DebugLogTest, ANewFileAndTheFoldersMadeForItAreTheUsersAlone) {
  // Under umask 022 a default create would give 0755 folders and a 0644 file, and under umask 0 it
  // would give 0777 and 0666. Both must end up as 0700 and 0600. Each umask gets its own base
  // folder, so every folder is new in each round.
  for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
    const fs::path base = dir_ / fmt::format("umask-{:03o}", umask);
    const mode_t before = ::umask(umask);
    DebugLog log;
    const bool opened = static_cast<bool>(log.open((base / "a/debug.log").string(), std::nullopt));
    ::umask(before);
    ASSERT_TRUE(opened);
    EXPECT_EQ(mode_of(base), 0700u) << umask;
    EXPECT_EQ(mode_of(base / "a"), 0700u) << umask;
    EXPECT_EQ(mode_of(base / "a/debug.log"), 0600u) << umask;
  }
  { std::ofstream(path("shared.log")) << "x\n"; }
  ::chmod(path("shared.log").c_str(), 0644);
  DebugLog log;
  ASSERT_TRUE(log.open(path("shared.log"), std::nullopt));
  EXPECT_EQ(mode_of(path("shared.log")), 0644u);
}

// Only a regular file, new or existing, is taken: each of the others would
// hang the open or a write (a FIFO) or write over the screen (a terminal).
// None of them blocks the open.
TEST_F(DebugLogTest, OnlyARegularFileIsOpened) {
  { std::ofstream(path("existing.log")) << "x"; }
  ASSERT_EQ(::mkfifo(path("unread.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path("read.fifo").c_str(), 0600), 0);
  // A non-blocking reader on read.fifo means a write-side open there would not wait; the file must
  // still be refused because of its type.
  const int reader = ::open(path("read.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Binding creates a socket file at path("s"); the length check keeps the strcpy within sun_path.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("s");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A symlink to a regular file is accepted and one to a FIFO is refused, so the type check looks
  // through links.
  fs::create_symlink(path("existing.log"), path("to-file.log"));
  fs::create_symlink(path("unread.fifo"), path("to-fifo.log"));

  struct Case {
    std::string path;
    std::string refusal;  // empty: opened
  };
  const std::vector<Case> cases = {
      {path("new.log"), ""},
      {path("existing.log"), ""},
      {path("to-file.log"), ""},
      {path("unread.fifo"), " is a FIFO; only a regular file can be the debug log"},
      {path("read.fifo"), " is a FIFO; only a regular file can be the debug log"},
      {path("to-fifo.log"), " is a FIFO; only a regular file can be the debug log"},
      {"/dev/null", " is a terminal or other character device; only a regular file can be"},
      {dir_.string(), " is a directory; only a regular file can be the debug log"},
      {socket_path, " is a socket; only a regular file can be the debug log"},
      {path("missing/debug.log"), "cannot open "},
  };
  for (const Case& c : cases) {
    const Result<int> fd = open_debug_log_file(c.path);
    if (c.refusal.empty()) {
      ASSERT_TRUE(fd.has_value()) << c.path << ": " << fd.error().text();
      ::close(*fd);
      continue;
    }
    ASSERT_FALSE(fd.has_value()) << c.path;
    EXPECT_NE(fd.error().text().find(c.refusal), std::string::npos) << fd.error().text();
  }
  // Opening an existing file must not truncate it.
  EXPECT_EQ(read(path("existing.log")), "x");
  ::close(reader);
  ::close(listener);
}

TEST_F(DebugLogTest, ARefusalSaysWhyAndKeepsTheOpenLog) {
  ASSERT_EQ(::mkfifo(path("log.fifo").c_str(), 0600), 0);
  DebugLog log;
  ASSERT_TRUE(log.open(path("first.log"), std::nullopt).has_value());
  const Result<void> refused = log.open(path("log.fifo"), std::nullopt);
  ASSERT_FALSE(refused.has_value());
  // The refusal message is the error text with "Debug log refused: " put in front.
  EXPECT_EQ(debug_log_refusal(refused.error()),
            "Debug log refused: " + path("log.fifo") +
                " is a FIFO; only a regular file can be the debug log");
  log.write("still here");
  EXPECT_EQ(read(path("first.log")), "still here\n");
}

TEST_F(DebugLogTest, AfterASecondOpenLinesGoOnlyToTheSecondFile) {
  DebugLog log;
  log.open(path("first.log"), std::nullopt);
  log.write("one");
  log.open(path("second.log"), std::nullopt);
  log.write("two");
  EXPECT_EQ(read(path("first.log")), "one\n");
  EXPECT_EQ(read(path("second.log")), "two\n");
}

TEST_F(DebugLogTest, LinesOfTwoThreadsNeverInterleave) {
  DebugLog log;
  log.open(path("debug.log"), std::nullopt);
  constexpr int kLines = 500;
  // 3000-byte bodies make each write large, so any unserialised write would show up as a split or
  // mixed line.
  const std::string long_a(3000, 'a');
  const std::string long_b(3000, 'b');
  auto writer = [&](char tag, const std::string& body) {
    for (int i = 0; i < kLines; ++i) log.write("{}{} {}", tag, i, body);
  };
  std::thread a(writer, 'A', std::cref(long_a));
  std::thread b(writer, 'B', std::cref(long_b));
  a.join();
  b.join();

  std::set<std::string> expected;
  for (int i = 0; i < kLines; ++i) {
    expected.insert(fmt::format("A{} {}", i, long_a));
    expected.insert(fmt::format("B{} {}", i, long_b));
  }
  std::istringstream in(read(path("debug.log")));
  std::set<std::string> seen;
  // Every line read must be one that was written, and the set comparison then checks that each of
  // the 1000 written lines was seen.
  for (std::string line; std::getline(in, line);) {
    ASSERT_TRUE(expected.contains(line)) << line.substr(0, 20);
    seen.insert(line);
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(DebugLogTest, ProcessWideLogFollowsTheCommandLineChoice) {
  {
    // HOME is set only while opening, so "~" is expanded at open time. Afterwards debug_log writes
    // to the file that was chosen then.
    const testing::ScopedEnv home("HOME", dir_.string());
    open_debug_log(std::optional<std::string>("~/cli.log"),
                   std::optional<std::string>("~/cfg.log"));
  }
  debug_log("connected to {}", "IBKR");
  EXPECT_EQ(read(path("cli.log")), "connected to IBKR\n");
  // The command-line choice wins, so the config file's log is never created.
  EXPECT_FALSE(fs::exists(path("cfg.log")));
}

}  // namespace
}  // namespace quendrix
