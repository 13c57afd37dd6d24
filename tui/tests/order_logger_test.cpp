#include "order_log/order_logger.h"

#include <fmt/format.h>

#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "debug_log.h"
#include "order_log_fixtures.h"
#include "process_health.h"
#include "records/order_json.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::exec;
using testing::order_of;
using testing::query;
using testing::Row;
using testing::settles_within;
using testing::try_query;
using testing::update;
using testing::WriteLock;

// How long the logger's thread may take to act on what it was sent.
constexpr auto kSettle = std::chrono::seconds(10);

// Orders "first", "first + 1", ... of a storm, in one batch.
OrderLogBatch storm_batch(std::size_t first, std::size_t count = 1) {
  OrderLogBatch batch{"A", {}};
  for (std::size_t i = first; i < first + count; ++i) {
    batch.orders.push_back(order_of({.id = std::to_string(i),
                                     .version = 1,
                                     .instrument = "EUR/USD",
                                     .side = "BUY",
                                     .status = "WORKING"}));
  }
  return batch;
}

// How many rows the file holds when they are the storm's first orders in
// the order they were written; nothing otherwise.
std::optional<std::size_t> storm_prefix(const std::string& db_path) {
  const auto ids = query(db_path, "SELECT order_id FROM orders ORDER BY id");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != Row{std::to_string(i)}) return std::nullopt;
  }
  return ids.size();
}

class OrderLoggerTest : public ::testing::Test {
 protected:
  // Runs the logger body on this thread over the given messages; the
  // channel is closed afterwards so it always ends.
  Result<void> run_logger(std::vector<OrderLogMessage> messages) {
    return run_logger_at(db_path_, std::move(messages));
  }
  static Result<void> run_logger_at(const std::string& path,
                                    std::vector<OrderLogMessage> messages) {
    auto [sender, receiver] = make_order_log_queue();
    for (auto& message : messages) (void)sender.send(std::move(message));
    { auto drop = std::move(sender); }
    return order_logger(path, std::move(receiver));
  }

  std::vector<Row> rows(const std::string& columns) const {
    return query(db_path_, "SELECT " + columns + " FROM orders ORDER BY id");
  }

  testing::TempDir temp_;
  const fs::path& dir_ = temp_.path();
  std::string db_path_ = order_log_path(dir_.string());
};

TEST(OrderLogPath, LiesBelowHomeOrTheCurrentDirectory) {
  EXPECT_EQ(order_log_path("/home/me"), "/home/me/.local/share/quendrix/orders.db");
  EXPECT_EQ(order_log_path(std::nullopt), "./.local/share/quendrix/orders.db");
  EXPECT_EQ(order_log_path(""), ".local/share/quendrix/orders.db");
  EXPECT_EQ(order_log_path(std::string_view("/home/\xc3")), "./.local/share/quendrix/orders.db");
}

TEST_F(OrderLoggerTest, CreatesTheTableWithItsExactSchemaInWalMode) {
  ASSERT_TRUE(run_logger({OrderLogShutdown{}}));
  const std::string expected =
      "CREATE TABLE orders (\n"
      "            id               INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "            logged_at        TEXT NOT NULL DEFAULT (datetime('now')),\n"
      "            account_id       TEXT,\n"
      "            order_id         TEXT,\n"
      "            order_chain_id   TEXT,\n"
      "            version          INTEGER,\n"
      "            instrument       TEXT,\n"
      "            side             TEXT,\n"
      "            order_type       TEXT,\n"
      "            status           TEXT,\n"
      "            final_status     INTEGER,\n"
      "            quantity         REAL,\n"
      "            limit_price      REAL,\n"
      "            average_price    REAL,\n"
      "            filled_quantity  REAL,\n"
      "            tif              TEXT,\n"
      "            issue_time       TEXT,\n"
      "            transaction_time TEXT,\n"
      "            raw_json         TEXT,\n"
      "            UNIQUE(order_id, version)\n"
      "        )";
  EXPECT_EQ(query(db_path_, "SELECT sql FROM sqlite_master WHERE name = 'orders'"),
            std::vector<Row>{{expected}});
  EXPECT_EQ(query(db_path_, "PRAGMA journal_mode"), std::vector<Row>{{"wal"}});
}

TEST_F(OrderLoggerTest, EveryColumnTakesItsOwnField) {
  Order full;
  full.orderId = "42";
  full.orderChainId = "chain-7";
  full.version = 3;
  full.instrument = "EUR/USD";
  full.side = "BUY";
  full.type = "LIMIT";
  full.status = "WORKING";
  full.finalStatus = false;
  full.quantity = 1000;
  full.limitPrice = 1.0845;
  full.averagePrice = 1.08;
  full.filledQuantity = 250.5;
  full.tif = "GTC";
  full.timeInForce = "DAY";
  full.issueTime = "2024-01-02T03:04:05Z";
  full.transactionTime = "2024-01-02T03:04:06Z";
  Order bare;
  bare.timeInForce = "GTC";

  ASSERT_TRUE(run_logger({OrderLogBatch{"ACC-1", {full}}, OrderLogBatch{"", {bare}}}));
  const auto got = rows(
      "account_id, order_id, order_chain_id, version, instrument, side, order_type, status, "
      "final_status, quantity, limit_price, average_price, filled_quantity, tif, issue_time, "
      "transaction_time, raw_json, typeof(account_id), typeof(version), typeof(quantity), "
      "length(logged_at), strftime('%Y-%m-%d %H:%M:%S', logged_at) = logged_at");
  const std::nullopt_t null = std::nullopt;
  // clang-format off
  const std::vector<Row> expected = {
      {"ACC-1", "42", "chain-7", "3", "EUR/USD", "BUY", "LIMIT", "WORKING", "0",
       "1000.0", "1.0845", "1.08", "250.5", "GTC", "2024-01-02T03:04:05Z", "2024-01-02T03:04:06Z",
       order_to_json(full), "text", "integer", "real", "19", "1"},
      {"", null, null, null, null, null, null, null, null,
       null, null, null, null, null, null, null,
       order_to_json(bare), "text", "null", "null", "19", "1"},
  };
  // clang-format on
  EXPECT_EQ(got, expected);
}

// A row names the order's own account; the account the batch was handed over
// under (the one on screen) only labels an order that names none.
TEST_F(OrderLoggerTest, EachRowIsLabelledWithItsOrdersOwnAccount) {
  struct Case {
    std::optional<std::string> order_account;
    std::string label;
  };
  const std::vector<Case> cases = {
      {"DU111", "DU111"},
      {std::nullopt, "DU222"},
      {"", "DU222"},
  };
  std::vector<Order> batch;
  for (const Case& c : cases) {
    Order o = order_of({.id = std::to_string(batch.size()), .version = 1, .status = "WORKING"});
    o.account = c.order_account;
    batch.push_back(o);
  }
  ASSERT_TRUE(run_logger({OrderLogBatch{"DU222", batch}}));
  std::vector<Row> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expected.push_back({std::to_string(i), cases[i].label});
  }
  EXPECT_EQ(rows("order_id, account_id"), expected);
}

TEST_F(OrderLoggerTest, FlagsAndAmountsAreStoredByTheirSqlRules) {
  struct Case {
    std::function<void(Order&)> set;
    std::string column;
    std::optional<std::string> value;
    std::string type;
  };
  const std::vector<Case> cases = {
      {[](Order& o) { o.finalStatus = true; }, "final_status", "1", "integer"},
      {[](Order& o) { o.finalStatus = false; }, "final_status", "0", "integer"},
      {[](Order&) {}, "final_status", std::nullopt, "null"},
      {[](Order& o) { o.quantity = std::nan(""); }, "quantity", std::nullopt, "null"},
      {[](Order& o) { o.limitPrice = std::nan(""); }, "limit_price", std::nullopt, "null"},
      {[](Order& o) { o.averagePrice = -0.5; }, "average_price", "-0.5", "real"},
      {[](Order& o) { o.filledQuantity = 0; }, "filled_quantity", "0.0", "real"},
      {[](Order& o) { o.version = INT64_MIN; }, "version", "-9223372036854775808", "integer"},
  };
  std::vector<Order> batch;
  for (const Case& c : cases) {
    Order o = order_of({.id = std::to_string(batch.size()), .version = 1, .status = "WORKING"});
    c.set(o);
    batch.push_back(o);
  }
  ASSERT_TRUE(run_logger({OrderLogBatch{"A", batch}}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(query(db_path_, fmt::format("SELECT {0}, typeof({0}) FROM orders WHERE order_id "
                                          "= '{1}'",
                                          c.column, i)),
              (std::vector<Row>{{c.value, c.type}}))
        << "case " << i;
  }
  const auto nan_json = query(db_path_, "SELECT raw_json FROM orders WHERE order_id = '3'");
  ASSERT_EQ(nan_json.size(), 1u);
  EXPECT_NE(nan_json[0][0].value_or("").find("\"quantity\":null"), std::string::npos);
}

TEST_F(OrderLoggerTest, SameIdAndVersionKeepsOnlyTheLastSnapshot) {
  ASSERT_TRUE(run_logger({
      OrderLogBatch{"A",
                    {order_of({.id = "1", .version = 1, .status = "WORKING"}),
                     order_of({.id = "1", .version = 2, .status = "WORKING"})}},
      OrderLogBatch{"A", {order_of({.id = "1", .version = 1, .status = "FILLED"})}},
  }));
  EXPECT_EQ(rows("id, order_id, version, status"),
            (std::vector<Row>{{"2", "1", "2", "WORKING"}, {"3", "1", "1", "FILLED"}}));
}

TEST_F(OrderLoggerTest, MissingIdOrVersionNeverConflicts) {
  const std::vector<Order> snapshots = {
      order_of({.id = std::nullopt, .version = 1, .status = "WORKING"}),
      order_of({.id = "9", .version = std::nullopt, .status = "WORKING"}),
      order_of({.id = std::nullopt, .version = std::nullopt, .status = "WORKING"})};
  ASSERT_TRUE(run_logger({OrderLogBatch{"A", snapshots}, OrderLogBatch{"A", snapshots}}));
  EXPECT_EQ(rows("count(*)"), std::vector<Row>{{"6"}});
}

TEST_F(OrderLoggerTest, AFailingOrderEndsOnlyItsBatch) {
  // The logger keeps an existing table, so a trigger can make one row fail.
  fs::create_directories(fs::path(db_path_).parent_path());
  exec(db_path_, std::string(kOrderLogCreateSql) +
                     "; CREATE TRIGGER refuse BEFORE INSERT ON orders WHEN NEW.order_id = 'bad' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  ASSERT_TRUE(run_logger({
      OrderLogBatch{"A",
                    {order_of({.id = "a", .version = 1, .status = "WORKING"}),
                     order_of({.id = "bad", .version = 1, .status = "WORKING"}),
                     order_of({.id = "c", .version = 1, .status = "WORKING"})}},
      OrderLogBatch{"A",
                    {order_of({.id = "d", .version = 1, .status = "WORKING"}),
                     order_of({.id = "e", .version = 1, .status = "WORKING"})}},
  }));
  EXPECT_EQ(rows("order_id"), (std::vector<Row>{{"a"}, {"d"}, {"e"}}));
}

// A row becomes visible to other connections when its transaction is
// committed: at the row limit, at the time limit, or at `commit`.
TEST_F(OrderLoggerTest, TransactionsEndAtTheirRowOrTimeLimit) {
  using std::chrono::hours;
  using std::chrono::milliseconds;
  struct Case {
    std::string name;
    OrderLogLimits limits;
    std::vector<std::size_t> batch_sizes;
    std::vector<std::string> visible_after_each;
  };
  const std::vector<Case> cases = {
      {"three rows, one order per batch",
       {.rows_per_transaction = 3, .transaction_time = hours(1), .pause_between = {}},
       {1, 1, 1, 1, 1, 1, 1},
       {"0", "0", "3", "3", "3", "6", "6"}},
      {"three rows, within one batch",
       {.rows_per_transaction = 3, .transaction_time = hours(1), .pause_between = {}},
       {7},
       {"6"}},
      {"no time at all",
       {.rows_per_transaction = 1000, .transaction_time = milliseconds(0), .pause_between = {}},
       {1, 2},
       {"1", "3"}},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / c.name / "orders.db").string();
    auto db = OrderLogDb::open(path);
    ASSERT_TRUE(db) << c.name;
    OrderLogWriter writer(*db, c.limits);
    const auto count = [&] { return query(path, "SELECT count(*) FROM orders"); };
    std::size_t written = 0;
    for (std::size_t i = 0; i < c.batch_sizes.size(); ++i) {
      writer.write(storm_batch(written, c.batch_sizes[i]));
      written += c.batch_sizes[i];
      EXPECT_EQ(count(), std::vector<Row>{{c.visible_after_each[i]}}) << c.name << ", batch " << i;
    }
    writer.commit();
    EXPECT_EQ(count(), std::vector<Row>{{std::to_string(written)}}) << c.name;
    EXPECT_EQ(storm_prefix(path), written) << c.name;
  }
}

// A storm holds the write lock in short turns: the logger of a second
// terminal writing the same file gets its row in within its busy timeout
// while the storm goes on.
TEST_F(OrderLoggerTest, ASecondLoggerWritesDuringALongStorm) {
  auto channel = make_order_log_queue();
  std::thread storm([&] { (void)order_logger(db_path_, std::move(channel.second)); });
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> sent{0};
  // Keeps the queue from ever running dry, as a storm does.
  std::thread feeder([&] {
    const OrderLogSender& sender = channel.first;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!stop && std::chrono::steady_clock::now() < give_up) {
      if (sender.queued() >= 2000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      for (int i = 0; i < 500; ++i) (void)sender.send(storm_batch(sent++));
    }
    (void)sender.send(OrderLogShutdown{});
  });
  const bool under_way = settles_within(std::chrono::minutes(1), [&] { return sent >= 20'000; });

  const auto second = run_logger_at(
      db_path_, {OrderLogBatch{"second", {order_of({.id = "second", .version = 1})}}});
  const auto second_row =
      query(db_path_, "SELECT account_id FROM orders WHERE order_id = 'second'");
  stop = true;
  feeder.join();
  storm.join();

  EXPECT_TRUE(under_way);
  EXPECT_TRUE(second);
  EXPECT_EQ(second_row, std::vector<Row>{{"second"}});
  EXPECT_EQ(query(db_path_, "SELECT count(*) FROM orders"),
            std::vector<Row>{{std::to_string(sent + 1)}});
}

// A process killed during a storm keeps every row it wrote but those of the
// transaction still open. The child reports each row it has handed over.
TEST_F(OrderLoggerTest, AKillDuringAStormLosesAtMostTheOpenTransaction) {
  constexpr std::size_t kRows = 100;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    auto db = OrderLogDb::open(db_path_);
    if (!db) ::_exit(1);
    OrderLogWriter writer(*db, {.rows_per_transaction = kRows,
                                .transaction_time = std::chrono::hours(1),
                                .pause_between = {}});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (std::uint64_t written = 1; std::chrono::steady_clock::now() < give_up; ++written) {
      writer.write(storm_batch(written - 1));
      if (::write(report[1], &written, sizeof written) != sizeof written) ::_exit(2);
    }
    ::_exit(3);
  }
  ::close(report[1]);
  const auto next_report = [&](std::chrono::milliseconds wait) -> std::optional<std::uint64_t> {
    pollfd ready{.fd = report[0], .events = POLLIN, .revents = 0};
    std::uint64_t value = 0;
    if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
    if (::read(report[0], &value, sizeof value) != sizeof value) return std::nullopt;
    return value;
  };
  std::uint64_t written = 0;
  while (written < 10 * kRows) {
    const auto reported = next_report(std::chrono::minutes(1));
    if (!reported) break;
    written = *reported;
  }
  ::kill(child, SIGKILL);
  while (const auto reported = next_report(std::chrono::milliseconds(0))) written = *reported;
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(report[0]);

  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  ASSERT_GE(written, 10 * kRows);
  const auto kept = storm_prefix(db_path_);
  ASSERT_TRUE(kept);
  EXPECT_GT(*kept + kRows, written);
  EXPECT_LE(*kept, written + 1);  // the row being written when the kill came
}

// Another connection holds the database for a while; the logger waits for it
// (within the busy timeout) instead of ending or dropping the batch.
TEST_F(OrderLoggerTest, WaitsForAnotherConnectionHoldingTheDatabase) {
  struct Case {
    std::string name;
    bool prepared;  // the file already holds the table in WAL mode
    std::string hold;
  };
  const std::vector<Case> cases = {
      {"journal mode and table while a writer holds the file", false, "BEGIN EXCLUSIVE;"},
      {"insert while another writer holds the lock", true,
       "BEGIN IMMEDIATE; INSERT INTO orders (account_id, raw_json) VALUES ('other', '{}');"},
  };
  for (const Case& c : cases) {
    const std::string path = (temp_.path() / c.name / "orders.db").string();
    fs::create_directories(fs::path(path).parent_path());
    if (c.prepared) exec(path, std::string(kOrderLogJournalSql) + kOrderLogCreateSql);

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, c.hold.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(holder);
    std::thread release([holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    });
    const auto result = run_logger_at(
        path, {OrderLogBatch{"A", {order_of({.id = "1", .version = 1, .status = "WORKING"})}}});
    release.join();

    EXPECT_TRUE(result) << c.name;
    EXPECT_EQ(query(path, "SELECT order_id FROM orders WHERE account_id = 'A'"),
              std::vector<Row>{{"1"}})
        << c.name;
  }
}

// Setting the journal mode does not wait on the busy handler by itself: a
// logger starting while another sets the file up must not give up.
TEST_F(OrderLoggerTest, LoggersStartingTogetherAllWrite) {
  for (int round = 0; round < 20; ++round) {
    const std::string path = (temp_.path() / std::to_string(round) / "orders.db").string();
    std::vector<std::thread> loggers;
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i) {
      loggers.emplace_back([&, i] {
        ok[i] =
            run_logger_at(
                path,
                {OrderLogBatch{
                    "A", {order_of({.id = std::to_string(i), .version = 1, .status = "WORKING"})}}})
                ? 1
                : 0;
      });
    }
    for (auto& t : loggers) t.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1)) << round;
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders"), std::vector<Row>{{"4"}}) << round;
  }
}

// A log that cannot be set up ends its thread at once and says so in one
// line naming the file; what is handed over afterwards is dropped.
TEST_F(OrderLoggerTest, SetUpFailuresEndTheThreadAtOnceWithOneLine) {
  { std::ofstream(dir_ / "plain-file") << "x"; }
  { std::ofstream(dir_ / "garbage.db") << std::string(4096, 'g'); }
  fs::create_directories(dir_ / "a-directory.db");
  // Unwritable even for root: the write-ahead log cannot be made.
  fs::create_directories(dir_ / "unwritable.db-wal");
  for (const std::string name :
       {"plain-file/sub/orders.db", "a-directory.db", "garbage.db", "unwritable.db"}) {
    const std::string path = (dir_ / name).string();
    ::testing::internal::CaptureStderr();
    auto spawned = spawn_order_logger(path);
    ASSERT_TRUE(spawned);
    // The sender stays alive, so only giving up on its own ends the body.
    EXPECT_TRUE(settles_within(kSettle, [&] { return !spawned->sender.receiver_alive(); })) << name;
    spawned->thread.join();
    const std::string said = ::testing::internal::GetCapturedStderr();
    submit_orders(spawned->sender, "A", {order_of({.id = "1", .version = 1, .status = "WORKING"})});
    const std::string start = "[order] order log off: cannot open " + path + ": ";
    EXPECT_EQ(said.substr(0, start.size()), start) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.ends_with('\n')) << said;
  }
  EXPECT_FALSE(fs::exists(dir_ / "plain-file/sub"));
}

// Another program's database at the log's path is left byte for byte, with no
// journal files beside it, and one line says the log is off; a new or empty
// file is the log's to set up.
TEST_F(OrderLoggerTest, AnotherProgramsDatabaseIsLeftAsItIs) {
  struct Case {
    std::string name;
    std::string schema;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"orders of another kind",
       "CREATE TABLE orders (id INTEGER PRIMARY KEY, logged_at TEXT, sku TEXT, qty INTEGER);"
       "INSERT INTO orders VALUES (1, 'today', 'X-1', 2);",
       "its orders table has no column account_id"},
      {"other tables", "CREATE TABLE customers (name TEXT); INSERT INTO customers VALUES ('ann');",
       "it holds other tables and no orders table"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / c.name / "orders.db").string();
    fs::create_directories(fs::path(path).parent_path());
    exec(path, c.schema);
    const std::string before = testing::read_file(path);
    ::testing::internal::CaptureStderr();
    auto spawned = spawn_order_logger(path);
    ASSERT_TRUE(spawned);
    std::optional<OrderLogSender> tx(std::move(spawned->sender));
    submit_orders(*tx, "A", {order_of({.id = "1", .version = 1, .status = "WORKING"})});
    EXPECT_TRUE(settles_within(kSettle, [&] { return !tx->receiver_alive(); })) << c.name;
    tx.reset();  // ends a logger that did take the file
    spawned->thread.join();
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(testing::read_file(path) == before) << c.name << ": the file was changed";
    for (const char* beside : {"-wal", "-shm", "-journal"}) {
      EXPECT_FALSE(fs::exists(path + beside)) << c.name << beside;
    }
    EXPECT_EQ(said, fmt::format("[order] order log off: {} is not the order log ({}), left as it "
                                "is\n",
                                path, c.why));
  }

  const std::string empty = (dir_ / "empty" / "orders.db").string();
  fs::create_directories(fs::path(empty).parent_path());
  { std::ofstream{empty}; }
  ASSERT_TRUE(run_logger_at(
      empty, {OrderLogBatch{"A", {order_of({.id = "1", .version = 1, .status = "WORKING"})}}}));
  EXPECT_EQ(query(empty, "SELECT order_id FROM orders"), std::vector<Row>{{"1"}});
}

TEST_F(OrderLoggerTest, ShutdownOrAClosedChannelEndsTheThreadAfterItsQueue) {
  for (const bool shutdown : {true, false}) {
    const std::string path = (dir_ / (shutdown ? "shutdown" : "closed") / "orders.db").string();
    auto spawned = spawn_order_logger(path);
    ASSERT_TRUE(spawned);
    std::optional<OrderLogSender> tx(std::move(spawned->sender));
    submit_orders(*tx, "A",
                  {order_of({.id = "1", .version = 1, .status = "WORKING"}),
                   order_of({.id = "2", .version = 1, .status = "WORKING"})});
    if (shutdown) {
      stop_order_logger(tx);
      EXPECT_FALSE(tx.has_value());
    } else {
      tx.reset();
    }
    spawned->thread.join();
    EXPECT_EQ(query(path, "SELECT order_id FROM orders ORDER BY id"),
              (std::vector<Row>{{"1"}, {"2"}}));
  }
}

TEST_F(OrderLoggerTest, TheThreadIsNamedOrderLogger) {
  auto spawned = spawn_order_logger(db_path_);
  ASSERT_TRUE(spawned);
  auto named = [] {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "order-logger") return true;
    }
    return false;
  };
  EXPECT_TRUE(settles_within(kSettle, named));
  std::optional<OrderLogSender> tx(std::move(spawned->sender));
  stop_order_logger(tx);
  spawned->thread.join();
}

TEST(SubmitOrders, SendsACopyOfANonEmptyBatch) {
  auto [sender, receiver] = make_order_log_queue();
  submit_orders(sender, "ACC", {});
  EXPECT_TRUE(std::holds_alternative<sync::Empty>(receiver.try_recv()));

  const std::vector<Order> orders = {order_of({.id = "1", .version = 1, .status = "WORKING"}),
                                     order_of({.id = "2", .version = 5, .status = "WORKING"})};
  submit_orders(sender, "ACC", orders);
  auto received = receiver.try_recv();
  ASSERT_TRUE(std::holds_alternative<OrderLogMessage>(received));
  const auto* batch = std::get_if<OrderLogBatch>(&std::get<OrderLogMessage>(received));
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->account, "ACC");
  EXPECT_EQ(batch->orders, orders);
}

// What a row of `update` waits as (its texts are short enough to be held
// inside the order), so bounds can be given in rows.
const std::size_t kRow = order_log_row_bytes(update("a", "WORKING"));

// "id status" of each order, in order; "- status" for an order without an id.
std::vector<std::string> id_status(const std::vector<Order>& orders) {
  std::vector<std::string> out;
  for (const Order& order : orders) {
    out.push_back(order.orderId.value_or("-") + " " + order.status.value_or("?"));
  }
  return out;
}

std::vector<std::string> queued(OrderLogReceiver& receiver) {
  std::vector<Order> orders;
  for (;;) {
    auto next = receiver.try_recv();
    auto* message = std::get_if<OrderLogMessage>(&next);
    if (message == nullptr) return id_status(orders);
    if (auto* batch = std::get_if<OrderLogBatch>(message)) {
      orders.insert(orders.end(), batch->orders.begin(), batch->orders.end());
    }
  }
}

// What a storm past the bounds queues: below the first bound every row; past
// it each order's first row of the storm and every final status (by status or
// marked final); past the second nothing. The logger takes nothing here.
TEST(OrderLogQueue, PastItsBoundsKeepsFirstRowsAndFinalStatusesThenNothing) {
  struct Case {
    std::string name;
    OrderLogBounds bounds;
    std::vector<std::vector<Order>> batches;
    std::vector<std::string> queued;
    std::uint64_t dropped;
    std::uint64_t dropped_first_or_final;
  };
  const std::vector<Case> cases = {
      {"updates past the first bound",
       {.updates_dropped_past = 2 * kRow, .all_dropped_past = 100 * kRow},
       {{update("a", "WORKING"), update("b", "WORKING")},
        {update("a", "WORKING")},  // a's first row since the storm began
        {update("a", "WORKING")},
        {update("n", "PENDING"), update("a", "WORKING"), update("n", "WORKING")},
        {update("a", "FILLED"), update("n", "PENDING", true), update("b", "CANCELLED")},
        {update("", "WORKING"), order_of({.status = "WORKING"})}},
       {"a WORKING", "b WORKING", "a WORKING", "n PENDING", "a FILLED", "n PENDING", "b CANCELLED",
        " WORKING", "- WORKING"},
       3,
       0},
      {"an order that ended counts as new",
       {.updates_dropped_past = kRow, .all_dropped_past = 100 * kRow},
       {{update("x", "WORKING")},
        {update("a", "WORKING")},
        {update("a", "FILLED")},
        {update("a", "FILLED")},
        {update("a", "WORKING")},
        {update("a", "WORKING")}},
       {"x WORKING", "a WORKING", "a FILLED", "a FILLED", "a WORKING"},
       1,
       0},
      {"new orders each then filled, past the second bound",
       {.updates_dropped_past = kRow, .all_dropped_past = 3 * kRow},
       {{update("a", "WORKING")},
        {update("b", "WORKING"), update("c", "WORKING")},
        {update("d", "WORKING")},
        {update("a", "FILLED")},
        {update("b", "WORKING")}},
       {"a WORKING", "b WORKING", "c WORKING"},
       3,
       2},
  };
  for (const Case& c : cases) {
    auto [sender, receiver] = make_order_log_queue(c.bounds);
    for (const auto& batch : c.batches) submit_orders(sender, "A", batch);
    EXPECT_EQ(queued(receiver), c.queued) << c.name;
    EXPECT_EQ(sender.dropped_rows(), c.dropped) << c.name;
    EXPECT_EQ(sender.dropped_first_or_final(), c.dropped_first_or_final) << c.name;
  }
}

// What waits is bounded by its bytes, not its rows: a storm of updates with
// long texts (a long reason, say) is thinned once they fill the first
// bound, while as many short ones all wait. Nothing is taken here.
TEST(OrderLogQueue, LongRowsAreThinnedByTheirBytes) {
  constexpr std::size_t kUpdates = 600;
  constexpr std::size_t kLongText = 64 << 10;
  constexpr std::size_t kFirstBound = std::size_t{16} << 20;
  for (const std::size_t text : {std::size_t{8}, kLongText}) {
    auto [sender, receiver] = make_order_log_queue();
    Order order = update("a", "Submitted");
    order.actionCode = std::string(text, 'r');
    for (std::size_t i = 0; i < kUpdates; ++i) submit_orders(sender, "A", {order});
    const std::size_t waiting = queued(receiver).size();
    if (text == kLongText) {
      // The rows that fit, and the order's first row past the bound.
      EXPECT_LE(waiting, kFirstBound / kLongText + 1);
      EXPECT_EQ(sender.dropped_rows(), kUpdates - waiting);
    } else {
      EXPECT_EQ(waiting, kUpdates);
    }
  }
}

// Once the logger has caught up the storm is over: a later storm keeps each
// order's first row again.
TEST(OrderLogQueue, AStormEndsWhenTheLoggerHasCaughtUp) {
  auto [sender, receiver] = make_order_log_queue({.updates_dropped_past = kRow});
  submit_orders(sender, "A", {update("a", "WORKING"), update("a", "WORKING")});
  submit_orders(sender, "A", {update("a", "WORKING")});
  EXPECT_EQ(queued(receiver), (std::vector<std::string>{"a WORKING", "a WORKING"}));
  submit_orders(sender, "A", {update("a", "WORKING"), update("a", "WORKING")});
  EXPECT_EQ(queued(receiver), (std::vector<std::string>{"a WORKING", "a WORKING"}));
  EXPECT_EQ(sender.dropped_rows(), 1u);
}

// A logger on a file another program holds locked: once it has taken its
// first batch and waits for the lock, `storm` submits while nothing is
// written; then the lock goes, the logger stops and writes what waits. Gives
// the one line stopping it said.
std::string storm_on_a_locked_file(const std::string& db_path, OrderLogBounds bounds,
                                   const std::function<void(OrderLogSender&)>& storm) {
  WriteLock lock(db_path);
  EXPECT_TRUE(lock.held());
  auto spawned = spawn_order_logger(db_path, bounds);
  EXPECT_TRUE(spawned);
  if (!spawned) return {};
  std::optional<OrderLogSender> tx(std::move(spawned->sender));
  submit_orders(*tx, "A", {update("waits-for-the-lock", "WORKING")});
  EXPECT_TRUE(settles_within(kSettle, [&] { return tx->waiting_bytes() == 0; }));
  storm(*tx);
  lock.release();
  ::testing::internal::CaptureStderr();
  stop_order_logger(tx);
  const std::string said = ::testing::internal::GetCapturedStderr();
  spawned->thread.join();
  return said;
}

// A TWS storm (every order's status again and again, the last round filling
// them) while another program holds the file, and the trader's own order
// placed during it, which then stays working: the file gets that order, every
// order's first row and every final status, and the line counts the rest.
TEST_F(OrderLoggerTest, AnOrderPlacedDuringAStormOnALockedFileIsLogged) {
  constexpr int kOrders = 20;
  constexpr int kRounds = 30;
  constexpr int kPlacedAfterRound = 5;
  std::size_t submitted = 0;
  const std::string said = storm_on_a_locked_file(
      db_path_, {.updates_dropped_past = 60 * kRow, .all_dropped_past = 1000 * kRow},
      [&](OrderLogSender& tx) {
        const auto send = [&](Order order) {
          submit_orders(tx, "A", {std::move(order)});
          ++submitted;
        };
        for (int id = 0; id < kOrders; ++id) send(update(std::to_string(id), "PreSubmitted"));
        for (int round = 1; round <= kRounds; ++round) {
          for (int id = 0; id < kOrders; ++id) {
            send(update(std::to_string(id), round == kRounds ? "FILLED" : "Submitted"));
          }
          if (round == kPlacedAfterRound) send(update("530", "PreSubmitted"));
          if (round > kPlacedAfterRound) send(update("530", "Submitted"));
        }
      });

  EXPECT_EQ(query(db_path_, "SELECT status FROM orders WHERE order_id = '530' ORDER BY id"),
            std::vector<Row>{{"PreSubmitted"}});
  EXPECT_EQ(count_rows(db_path_, "status = 'PreSubmitted' AND order_id != '530'"), kOrders);
  EXPECT_EQ(count_rows(db_path_, "status = 'FILLED'"), kOrders);
  const std::size_t logged = count_rows(db_path_, "order_id != 'waits-for-the-lock'");
  EXPECT_LT(logged, submitted / 2);
  EXPECT_EQ(said, fmt::format("[order] order log fell behind: {} order updates not logged (past "
                              "{} bytes waiting for the file only each order's first row and "
                              "final status are queued, and nothing past {} bytes)\n",
                              submitted - logged, 60 * kRow, 1000 * kRow));
}

// A file held locked for longer than the busy timeout costs no row: the
// logger waits as long as the lock is held, whether the holder then gives up
// or writes (which leaves the logger's view of the file stale).
TEST_F(OrderLoggerTest, AFileLockedPastTheBusyTimeoutLosesNoRow) {
  for (const bool holder_writes : {false, true}) {
    SCOPED_TRACE(holder_writes ? "the holder writes" : "the holder gives up");
    const std::string path = (dir_ / fmt::format("held-{}", holder_writes) / "orders.db").string();
    WriteLock lock(path);
    ASSERT_TRUE(lock.held());
    auto spawned = spawn_order_logger(path);
    ASSERT_TRUE(spawned);
    std::optional<OrderLogSender> tx(std::move(spawned->sender));
    submit_orders(*tx, "A", {update("1", "WORKING"), update("2", "WORKING")});
    EXPECT_TRUE(settles_within(kSettle, [&] { return tx->waiting_bytes() == 0; }));
    submit_orders(*tx, "A", {update("3", "FILLED")});
    std::this_thread::sleep_for(std::chrono::milliseconds(kOrderLogBusyTimeoutMs) +
                                std::chrono::seconds(2));
    lock.release(holder_writes);
    stop_order_logger(tx);
    spawned->thread.join();

    EXPECT_EQ(query(path, "SELECT order_id FROM orders WHERE account_id = 'A' ORDER BY id"),
              (std::vector<Row>{{"1"}, {"2"}, {"3"}}));
  }
}

// Whether another connection can read the file at once, without waiting.
bool readable_now(const std::string& db_path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const bool read = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return read;
}

// Another program holding the file from before the log starts, for longer
// than the busy timeout: the set-up waits it out, and the rows handed over
// meanwhile are all written once it lets go. Both holders hold at once.
TEST_F(OrderLoggerTest, AFileLockedBeforeTheLogStartsLosesNoRow) {
  struct Case {
    std::string name;
    std::string journal;
    std::string hold;
  };
  const std::vector<Case> cases = {
      {"exclusive transaction on a rollback journal", "", "BEGIN EXCLUSIVE;"},
      {"exclusive locking mode on a write-ahead log", kOrderLogJournalSql,
       "PRAGMA locking_mode=EXCLUSIVE; "
       "INSERT INTO orders (account_id, raw_json) VALUES ('holder', '{}');"},
  };
  struct Held {
    std::string path;
    sqlite3* holder = nullptr;
    std::optional<OrderLoggerThread> logger;
  };
  std::vector<Held> held(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Held& h = held[i];
    h.path = (dir_ / fmt::format("held-{}", i) / "orders.db").string();
    fs::create_directories(fs::path(h.path).parent_path());
    exec(h.path, cases[i].journal + kOrderLogCreateSql);
    ASSERT_EQ(sqlite3_open(h.path.c_str(), &h.holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h.holder, cases[i].hold.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(h.holder);
    ASSERT_FALSE(readable_now(h.path)) << cases[i].name;
    auto spawned = spawn_order_logger(h.path);
    ASSERT_TRUE(spawned);
    h.logger.emplace(std::move(*spawned));
    submit_orders(h.logger->sender, "A", {update("1", "WORKING"), update("2", "WORKING")});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kOrderLogBusyTimeoutMs) +
                              std::chrono::seconds(1));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Held& h = held[i];
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(h.logger->sender.receiver_alive());
    submit_orders(h.logger->sender, "A", {update("3", "FILLED")});
    sqlite3_close(h.holder);
    std::optional<OrderLogSender> tx(std::move(h.logger->sender));
    stop_order_logger(tx);
    h.logger->thread.join();
    EXPECT_EQ(query(h.path, "SELECT order_id FROM orders WHERE account_id = 'A' ORDER BY id"),
              (std::vector<Row>{{"1"}, {"2"}, {"3"}}));
  }
}

// A storm only of new orders, each then filled, on a locked file: past the
// second bound not even they are queued, and the line says so.
TEST_F(OrderLoggerTest, NewOrdersAndFillsOnALockedFileStopAtTheSecondBound) {
  constexpr int kOrders = 40;
  const std::string said = storm_on_a_locked_file(
      db_path_, {.updates_dropped_past = 10 * kRow, .all_dropped_past = 30 * kRow},
      [&](OrderLogSender& tx) {
        for (int id = 0; id < kOrders; ++id) {
          submit_orders(tx, "A", {update(std::to_string(id), "WORKING")});
          submit_orders(tx, "A", {update(std::to_string(id), "FILLED")});
        }
      });

  EXPECT_EQ(count_rows(db_path_, "order_id != 'waits-for-the-lock'"), 30u);
  EXPECT_EQ(said, fmt::format("[order] order log fell behind: 50 order updates not logged, 50 of "
                              "them first rows or final statuses (past {} bytes waiting for the "
                              "file only each order's first row and final status are queued, and "
                              "nothing past {} bytes)\n",
                              10 * kRow, 30 * kRow));
}

// The line reaches the debug log whether or not standard error is the
// terminal the screen holds back (which copies its lines there itself), and
// only once; a logger already stopped says nothing more.
TEST_F(OrderLoggerTest, TheFellBehindLineReachesTheDebugLogOnce) {
  for (const bool copied : {false, true}) {
    const std::string log_path = (dir_ / fmt::format("debug-{}.log", copied)).string();
    open_debug_log(log_path);
    set_stderr_copied_to_debug_log(copied);
    auto [sender, receiver] = make_order_log_queue({.updates_dropped_past = kRow});
    std::optional<OrderLogSender> tx(std::move(sender));
    submit_orders(*tx, "A",
                  {update("a", "WORKING"), update("a", "WORKING"), update("a", "WORKING")});

    ::testing::internal::CaptureStderr();
    stop_order_logger(tx);
    stop_order_logger(tx);
    const std::string said = ::testing::internal::GetCapturedStderr();
    set_stderr_copied_to_debug_log(false);

    const std::string line = fmt::format(
        "[order] order log fell behind: 1 order updates not logged (past {} bytes waiting for the "
        "file only each order's first row and final status are queued, and nothing past 64 MiB)\n",
        kRow);
    EXPECT_EQ(said, line) << copied;
    EXPECT_EQ(testing::read_file(log_path), copied ? "" : line) << copied;
  }
}

// Rows the logger has taken no longer count against the bound.
TEST_F(OrderLoggerTest, TheBoundCountsOnlyRowsStillWaiting) {
  auto [sender, receiver] = make_order_log_queue({.updates_dropped_past = 2 * kRow});
  submit_orders(sender, "A", storm_batch(0, 2).orders);
  ASSERT_TRUE(std::holds_alternative<OrderLogMessage>(receiver.try_recv()));
  submit_orders(sender, "A", storm_batch(2, 2).orders);
  EXPECT_EQ(sender.dropped_rows(), 0u);
  EXPECT_EQ(sender.waiting_bytes(), 2 * kRow);
}

TEST_F(OrderLoggerTest, AFailedStartOnlyWritesADebugLine) {
  const std::string log_path = (dir_ / "debug.log").string();
  open_debug_log(log_path);
  auto [sender, receiver] = make_order_log_queue();
  std::optional<OrderLogSender> tx(sender);

  adopt_order_logger(tx, std::unexpected(std::string("Failed to spawn order-logger thread: no")));
  ASSERT_TRUE(tx.has_value());
  submit_orders(*tx, "A", {order_of({.id = "1", .version = 1, .status = "WORKING"})});
  EXPECT_TRUE(std::holds_alternative<OrderLogMessage>(receiver.try_recv()));

  EXPECT_EQ(testing::read_file(log_path),
            "order logger failed: Failed to spawn order-logger thread: no\n");
}

TEST_F(OrderLoggerTest, StartingUsesTheDatabaseBelowHome) {
  std::optional<OrderLogSender> tx;
  {
    const testing::ScopedEnv home("HOME", dir_.string());
    start_order_logger(tx);
  }
  ASSERT_TRUE(tx.has_value());
  submit_orders(*tx, "A", {order_of({.id = "1", .version = 1, .status = "WORKING"})});
  stop_order_logger(tx);
  EXPECT_TRUE(settles_within(kSettle, [&] {
    return fs::exists(db_path_) &&
           try_query(db_path_, "SELECT count(*) FROM orders") == std::vector<Row>{{"1"}};
  }));
}

}  // namespace
}  // namespace quendrix
