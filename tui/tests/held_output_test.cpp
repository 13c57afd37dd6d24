/*
 * Tests holding a descriptor's output while the screen is up. BoundedLines keeps the newest lines
 * within a byte budget, LineSplitter cuts a byte stream into lines, and HeldOutput redirects a
 * descriptor, hands each line to a callback as it arrives and writes the kept lines back when
 * released or destroyed. A temporary file plays standard error and is read with pread, so the
 * test's reads leave the offset that writers share untouched. same_terminal is checked against
 * pseudo-terminal pairs, pipes and a plain file.
 */
#include "startup/held_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "startup/bounded_lines.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(BoundedLines, KeepsTheNewestLinesWithinTheBudget) {
  const struct {
    const char* name;
    std::size_t limit;
    std::vector<std::string> pushed;
    std::vector<std::string> kept;
    std::size_t dropped;
  } cases[] = {
      {"all fit", 12, {"one", "two", "six"}, {"one", "two", "six"}, 0},
      {"oldest go first", 8, {"one", "two", "six"}, {"two", "six"}, 1},
      {"the newest stays whatever its size", 4, {"one", "a long line"}, {"a long line"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is in bytes with line ends counted: each three-letter line costs 4, so 12 holds
    // all three and 8 only the last two, dropping one.
    BoundedLines lines(c.limit);
    for (const std::string& line : c.pushed) lines.push(line);
    EXPECT_THAT(lines.lines(), ElementsAreArray(c.kept));
    EXPECT_EQ(lines.dropped(), c.dropped);
  }
}

TEST(LineSplitter, CutsAtLineFeedsAndAtTheLongestLine) {
  std::vector<std::string> lines;
  const auto take = [&lines](std::string line) { lines.push_back(std::move(line)); };
  // Lines longer than 5 bytes are cut at 5, so "abcdefgh" gives "abcde" and leaves "fgh" pending.
  LineSplitter splitter(5);
  // A piece with no line feed waits: "cd" is joined with the next feed's "e" into "cde", and the
  // double line feed yields an empty line.
  splitter.feed("ab\ncd", take);
  splitter.feed("e\n\nabcdefgh", take);
  EXPECT_THAT(lines, ElementsAre("ab", "cde", "", "abcde"));
  // finish hands on the pending tail as a last line.
  splitter.finish(take);
  EXPECT_THAT(lines, ElementsAre("ab", "cde", "", "abcde", "fgh"));
}

// Reads the whole file from offset 0 with pread, which moves no file offset, and stops at end of
// file or on an error.
std::string file_text(int fd) {
  std::string text;
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
}

// An ASSERT inside a void helper ends only this helper when it fails, not the calling test.
void write_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// What the reader thread handed on, for waiting on it.
struct SeenLines {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;

  // The callback is called from the reader thread, so each line is appended under the mutex and
  // any waiter is woken.
  HeldOutput::OnLine sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
      changed.notify_all();
    };
  }
  // Returns false if fewer than count lines came within ten seconds, so a stuck reader fails the
  // test instead of hanging it.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() >= count; });
  }
};

// A file stands in for standard error: while held nothing reaches it, each
// line goes on as it comes, and the release writes them in their order.
TEST(HeldOutput, KeepsWhatIsWrittenUntilReleasedAndPassesEachLineOn) {
  testing::TempDir dir;
  const int file = ::open((dir.path() / "stderr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  SeenLines seen;
  auto held = HeldOutput::hold(file, seen.sink());
  ASSERT_TRUE(held) << held.error().display();

  write_text(file, "[order] payload one\n[order] POST ");
  // A write from another thread finishes the line the first write left open, giving "[order] POST
  // two".
  std::thread other([file] { write_text(file, "two\n"); });
  other.join();
  write_text(file, "[ibkr] three\nno line end");
  // Waiting for the three whole lines makes sure the reader has taken the data before the file is
  // checked for being empty; the unterminated tail is not yet a line.
  ASSERT_TRUE(seen.wait_for(3));
  EXPECT_EQ(file_text(file), "");

  (*held)->release();
  // On release the unterminated tail gets a line end of its own.
  EXPECT_EQ(file_text(file), "[order] payload one\n[order] POST two\n[ibkr] three\nno line end\n");
  EXPECT_THAT(seen.lines, ElementsAre("[order] payload one", "[order] POST two", "[ibkr] three",
                                      "no line end"));
  // Once released, lines go straight to the file again.
  write_text(file, "after\n");
  EXPECT_THAT(file_text(file), ::testing::EndsWith("no line end\nafter\n"));
  // The holder is destroyed after its release, and the descriptor is closed only after that.
  held->reset();
  ::close(file);
}

// The process ends while the owner is busy: another thread puts the file
// back and writes the lines kept so far, once; the owner's release later
// writes nothing again.
TEST(HeldOutput, ReleasedBeforeExitFromAnotherThreadWritesTheLinesOnce) {
  testing::TempDir dir;
  const int file = ::open((dir.path() / "stderr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  SeenLines seen;
  auto held = HeldOutput::hold(file, seen.sink());
  ASSERT_TRUE(held) << held.error().display();
  write_text(file, "[order] payload one\n[order] POST two");
  ASSERT_TRUE(seen.wait_for(1));
  // The early release runs on a thread other than the one that called hold, and is joined before
  // the file is read.
  std::thread([&held] { (*held)->release_before_exit(); }).join();
  EXPECT_EQ(file_text(file), "[order] payload one\n[order] POST two\n");
  write_text(file, "after\n");
  // Destroying the holder after the early release adds nothing, so the file holds one copy of the
  // kept lines followed by "after".
  held->reset();
  EXPECT_EQ(file_text(file), "[order] payload one\n[order] POST two\nafter\n");
  ::close(file);
}

// Whatever wrote to the descriptor, its controls are shown as text when the
// kept lines come out, so they cannot retitle or clear the terminal.
TEST(HeldOutput, KeptLinesComeOutWithTheirControlsShown) {
  testing::TempDir dir;
  const int file = ::open((dir.path() / "stderr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  SeenLines seen;
  auto held = HeldOutput::hold(file, seen.sink());
  ASSERT_TRUE(held);
  write_text(file, "raw \x1B]0;peer-title\x07\x1B[2J\xFF\tend\r\n");
  // Destroying the holder without an explicit release also brings the kept line out.
  held->reset();
  // Per the expected text, the tab and the carriage return come out as spaces and the invalid byte
  // as a replacement character.
  EXPECT_EQ(file_text(file), "raw ^[]0;peer-title^G^[[2J\uFFFD end \n");
  ::close(file);
}

TEST(HeldOutput, BeyondItsBudgetKeepsTheNewestLinesAndSaysHowManyWentFirst) {
  testing::TempDir dir;
  const int file = ::open((dir.path() / "stderr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  SeenLines seen;
  // The third argument is the byte budget, 64 here instead of the default.
  auto held = HeldOutput::hold(file, seen.sink(), 64);
  ASSERT_TRUE(held);
  std::string written;
  for (int i = 0; i < 100; ++i) written += "line " + std::to_string(i) + "\n";
  write_text(file, written);
  ASSERT_TRUE(seen.wait_for(100));  // the debug log still gets every line
  held->reset();
  // Eight lines of 8 bytes (their line ends counted) fill 64.
  EXPECT_EQ(file_text(file),
            "(92 earlier lines of standard error were dropped while the screen was up)\n"
            "line 92\nline 93\nline 94\nline 95\nline 96\nline 97\nline 98\nline 99\n");
  ::close(file);
}

// Opens a new pseudo-terminal and the follower side of it; returns -1 if any step fails, leaving
// follower as it was in that case.
int open_terminal_pair(int& follower) {
  const int leader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (leader < 0 || ::grantpt(leader) != 0 || ::unlockpt(leader) != 0) return -1;
  follower = ::open(::ptsname(leader), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return leader;
}

TEST(SameTerminal, OnlyTwoDescriptorsOfOneTerminal) {
  int a = -1;
  int b = -1;
  const int leader_a = open_terminal_pair(a);
  const int leader_b = open_terminal_pair(b);
  ASSERT_GE(leader_a, 0);
  ASSERT_GE(leader_b, 0);
  // A duplicate is a second descriptor of the same terminal, the only pair expected to match.
  const int a_again = ::fcntl(a, F_DUPFD_CLOEXEC, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  testing::TempDir dir;
  const int file = ::open((dir.path() / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

  EXPECT_TRUE(same_terminal(a, a_again));
  EXPECT_FALSE(same_terminal(a, b));
  EXPECT_FALSE(same_terminal(a, pipe_ends[1]));
  // Neither a file nor a pipe counts as a terminal, even compared with itself.
  EXPECT_FALSE(same_terminal(file, file));
  EXPECT_FALSE(same_terminal(pipe_ends[1], pipe_ends[1]));
  EXPECT_FALSE(same_terminal(a, -1));
  for (int fd : {a, b, leader_a, leader_b, a_again, pipe_ends[0], pipe_ends[1], file}) ::close(fd);
}

}  // namespace
}  // namespace quendrix
