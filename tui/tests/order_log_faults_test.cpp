#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "debug_log.h"
#include "limited_child.h"
#include "order_log/order_logger.h"
#include "order_log/program_order_log.h"
#include "order_log_fixtures.h"
#include "process_health.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::query;
using testing::Row;
using testing::settles_within;
using testing::try_query;
using testing::update;

constexpr auto kSettle = std::chrono::seconds(10);

// "id status" of every row, in the order written.
std::vector<Row> written(const std::string& db_path) {
  return query(db_path, "SELECT order_id || ' ' || status FROM orders ORDER BY id");
}

bool has_rows(const std::string& db_path, std::size_t rows) {
  const auto counted = try_query(db_path, "SELECT count(*) FROM orders");
  return counted && *counted == std::vector<Row>{{std::to_string(rows)}};
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class OrderLogFaultsTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

// The file is deleted with its -wal and -shm (a clean-up tool), or replaced
// by a copy of itself (cp then mv, as a backup restore or a sync tool does)
// while the logger has it open: what comes after reaches the file now at the
// path, as do the rows waiting at that moment.
TEST_F(OrderLogFaultsTest, AFileThatMovedIsSetUpAgainWhereItWas) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> move;
  };
  const std::vector<Case> cases = {
      {"deleted",
       [](const std::string& path) {
         for (const char* part : {"", "-wal", "-shm"}) fs::remove(path + part);
       }},
      // A program that then reads the copy, as the last one to close it,
      // empties the write-ahead log into it and removes the -wal and -shm.
      {"replaced by a copy, then read",
       [](const std::string& path) {
         fs::copy_file(path, path + ".copy");
         fs::rename(path + ".copy", path);
         ASSERT_EQ(
             std::system(fmt::format("sqlite3 '{}' 'SELECT count(*) FROM orders' >/dev/null", path)
                             .c_str()),
             0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name / "orders.db").string();
    auto spawned = spawn_order_logger(path);
    ASSERT_TRUE(spawned);
    std::optional<OrderLogSender> tx(std::move(spawned->sender));
    submit_orders(*tx, "A", {update("before", "WORKING")});
    ASSERT_TRUE(settles_within(kSettle, [&] { return has_rows(path, 1); }));

    c.move(path);
    submit_orders(*tx, "A", {update("1", "WORKING"), update("2", "WORKING")});
    submit_orders(*tx, "A", {update("1", "FILLED")});
    stop_order_logger(tx);
    spawned->thread.join();

    EXPECT_EQ(query(path,
                    "SELECT order_id || ' ' || status FROM orders WHERE order_id != "
                    "'before' ORDER BY id"),
              (std::vector<Row>{{"1 WORKING"}, {"2 WORKING"}, {"1 FILLED"}}));
  }
}

// The disk fills up after the first row (a small file system filled, or a
// file-size limit) while orders keep coming; the room comes back later.
// Meanwhile the rows wait, and the line said at exit would say why; then
// they are all written, in their order. Run in a child, which may mount or
// limit; what it found is in the report.
int storm_through_a_full_disk(const fs::path& home, testing::Room room, const fs::path& report) {
  std::ofstream out(report);
  const auto failed = [&](int code, const std::string& why) {
    out << why << std::flush;
    return code;
  };
  if (room == testing::Room::FullDisk && testing::limit_room(home, "1m") != room) return 77;
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string path = order_log_path(home.string());
  ProgramOrderLog log;
  auto tx = log.session(path);
  if (!tx) return failed(1, tx.error());
  submit_orders(*tx, "A", {update("first", "WORKING")});
  if (!settles_within(kSettle, [&] { return has_rows(path, 1); })) {
    return failed(2, "the first row was not written");
  }
  testing::use_up_room(home, room, fs::file_size(path + "-wal"));

  std::vector<Row> expected = {{"first WORKING"}};
  const auto send = [&](const std::string& id, const std::string& status) {
    submit_orders(*tx, "A", {update(id, status)});
    expected.push_back({id + " " + status});
  };
  for (int id = 0; id < 24; ++id) send(std::to_string(id), "WORKING");
  send("530", "PreSubmitted");
  for (int id = 0; id < 24; ++id) send(std::to_string(id), "FILLED");
  if (!settles_within(kSettle, [&] { return tx->progress().hold() == OrderLogHold::Room; })) {
    return failed(3, "the logger never met the full disk");
  }
  ::testing::internal::CaptureStderr();
  log.finish(std::chrono::milliseconds(0));
  out << ::testing::internal::GetCapturedStderr() << std::flush;

  if (room == testing::Room::FullDisk) {
    fs::remove(home / "filler");
  } else {
    rlimit any{};
    ::getrlimit(RLIMIT_FSIZE, &any);
    any.rlim_cur = any.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &any);
  }
  if (!settles_within(kSettle, [&] { return has_rows(path, expected.size()); })) {
    return failed(4, fmt::format("{} rows written of {}",
                                 query(path, "SELECT count(*) FROM orders")[0][0].value_or("?"),
                                 expected.size()));
  }
  return written(path) == expected ? 0 : failed(5, "the rows are out of order");
}

TEST_F(OrderLogFaultsTest, AFullDiskIsWaitedOutAndLosesNoRow) {
  for (const testing::Room room : {testing::Room::FullDisk, testing::Room::FileSizeLimit}) {
    const std::string name = room == testing::Room::FullDisk ? "full-disk" : "size-limit";
    SCOPED_TRACE(name);
    const fs::path home = dir_ / name;
    fs::create_directory(home);
    const fs::path report = dir_ / (name + ".report");
    const int status =
        testing::run_in_child([&] { return storm_through_a_full_disk(home, room, report); });
    if (status == 77) continue;  // no file system of its own may be mounted here
    const std::string said = testing::read_file(report);
    ASSERT_EQ(status, 0) << said;
    const std::string path = order_log_path(home.string());
    const std::string line_end = fmt::format(" not written (no room on the disk for {})\n", path);
    EXPECT_TRUE(said.starts_with("[order] order log: 49 order rows") && said.ends_with(line_end))
        << said;
  }
}

// At exit the rows a logger has not written are said in one line, on
// standard error and in the debug log, with why; a logger that is writing
// is given the time to finish first, and then nothing is said.
TEST_F(OrderLogFaultsTest, RowsLeftAtExitAreSaidInOneLine) {
  struct Case {
    std::string name;
    bool locked;
    std::string line;  // {} is the file
  };
  const std::vector<Case> cases = {
      {"locked", true,
       "[order] order log: 3 order rows not written (another program holds {} locked)\n"},
      {"writing", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name / "orders.db").string();
    const std::string debug_path = (dir_ / (c.name + ".log")).string();
    ASSERT_TRUE(open_debug_log(debug_path));
    std::optional<testing::WriteLock> lock;
    if (c.locked) lock.emplace(path);
    auto log = std::make_unique<ProgramOrderLog>();
    auto tx = log->session(path);
    ASSERT_TRUE(tx);
    submit_orders(*tx, "A", {update("1", "WORKING"), update("2", "WORKING")});
    submit_orders(*tx, "A", {update("1", "FILLED")});
    if (c.locked) {
      EXPECT_TRUE(
          settles_within(kSettle, [&] { return tx->progress().hold() == OrderLogHold::Lock; }));
    }

    ::testing::internal::CaptureStderr();
    log->finish(kSettle);
    log->finish(kSettle);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = c.line.empty() ? "" : fmt::format(fmt::runtime(c.line), path);
    EXPECT_EQ(said, line);
    EXPECT_EQ(testing::read_file(debug_path), line);

    lock.reset();
    EXPECT_TRUE(settles_within(kSettle, [&] { return tx->progress().unwritten() == 0; }));
  }
}

// Every connection writes through the one logger: reconnecting while
// another program holds the file adds no thread or descriptor, and once the
// file is free the sessions' rows land in their order.
TEST_F(OrderLogFaultsTest, ReconnectingWhileTheFileIsHeldKeepsOneLogger) {
  constexpr int kSessions = 20;
  const testing::ScopedEnv home("HOME", dir_.string());
  const std::string path = order_log_path(dir_.string());
  testing::WriteLock lock(path);
  ASSERT_TRUE(lock.held());
  std::optional<OrderLogSender> tx;
  const auto session = [&](int number) {
    start_order_logger(tx);
    ASSERT_TRUE(tx);
    submit_orders(*tx, "A", {update(fmt::format("s{}", number), "WORKING")});
    // Once the first row is taken the logger has the file open.
    if (number == 0) {
      EXPECT_TRUE(settles_within(kSettle, [&] { return tx->waiting_bytes() == 0; }));
    }
    stop_order_logger(tx);
  };
  session(0);
  const auto before = testing::process_figures();
  for (int number = 1; number <= kSessions; ++number) session(number);
  const auto after = testing::process_figures();
  lock.release();

  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.descriptors, before.descriptors);
  std::vector<Row> in_order;
  for (int number = 0; number <= kSessions; ++number) {
    in_order.push_back({fmt::format("s{} WORKING", number)});
  }
  EXPECT_TRUE(settles_within(kSettle, [&] { return has_rows(path, in_order.size()); }));
  EXPECT_EQ(written(path), in_order);
}

// Under a umask that lets every local user read, the log's files and the
// folders it makes are still its user's alone; a folder that was there is
// left as it is.
TEST_F(OrderLogFaultsTest, TheLogsFilesAndTheFoldersItMakesAreTheUsersAlone) {
  for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE(fmt::format("umask {:03o}", umask));
    const fs::path home = dir_ / fmt::format("home-{:o}", umask);
    fs::create_directory(home);
    ::chmod(home.c_str(), 0755);
    const std::string path = order_log_path(home.string());
    // The logger makes its files on its own thread: the umask holds until
    // the row is written.
    const mode_t before = ::umask(umask);
    auto spawned = spawn_order_logger(path);
    ASSERT_TRUE(spawned);
    std::optional<OrderLogSender> tx(std::move(spawned->sender));
    submit_orders(*tx, "A", {update("1", "WORKING")});
    const bool written_row = settles_within(kSettle, [&] { return has_rows(path, 1); });
    ::umask(before);
    ASSERT_TRUE(written_row);

    // While the log is open its -wal and -shm stand beside it.
    for (const char* part : {"", "-wal", "-shm"}) {
      EXPECT_EQ(mode_of(path + part), 0600u) << "orders.db" << part;
    }
    for (const char* folder : {".local", ".local/share", ".local/share/quendrix"}) {
      EXPECT_EQ(mode_of(home / folder), 0700u) << folder;
    }
    EXPECT_EQ(mode_of(home), 0755u);
    stop_order_logger(tx);
    spawned->thread.join();
  }
}

}  // namespace
}  // namespace quendrix
