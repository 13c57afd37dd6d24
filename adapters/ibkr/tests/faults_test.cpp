// What TWS can do wrong, end to end over real sockets against the fake TWS:
// each fault ends with its text, and nothing of the session is left running
// or held open afterwards.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <future>

#include "fake_session.h"
#include "process_health.h"
#include "session_leftovers.h"
#include "work_bound.h"

namespace quendrix::ibkr {
namespace {

using namespace testing;
using ::quendrix::testing::expect_cycles_leave_nothing;
using ::quendrix::testing::LeftoverBounds;
using ::quendrix::testing::process_figures;
using ::quendrix::testing::ProcessFigures;
using ::quendrix::testing::settles_within;
namespace write = quendrix::testing::fake_tws::write;
using quendrix::testing::fake_tws::FakeTwsOptions;
using quendrix::testing::fake_tws::FakeTwsServer;
using quendrix::testing::fake_tws::Peer;
using quendrix::testing::fake_tws::Request;

constexpr const char* kAccount = "DU1234567";
// Half a core over the quiet window.
constexpr LeftoverBounds kLeftovers{kWait, 400ms, 200ms};

class FaultsTest : public FakeSessionTest {
 protected:
  void expect_nothing_left(const ProcessFigures& before, const std::string& name,
                           bool descriptors) {
    ::quendrix::testing::expect_session_left_nothing(before, name, kLeftovers, descriptors);
  }
};

TEST_F(FaultsTest, ConnectFaultsEndTheAttemptWithTheirTextAndLeaveNothing) {
  const std::string hello = write::server_hello(176, "20261215 09:30:00 EST");
  const std::string rejected =
      " \u2014 TWS/Gateway may have rejected the connection (duplicate client_id, or handshake "
      "failed). Check that TWS is running and API connections are enabled.";
  struct Case {
    const char* name;
    std::optional<std::string> greeting_reply;  // none: nobody listens
    std::string error_ends_with;
  } cases[] = {
      {"the gateway refuses", std::nullopt,
       "Connection refused \u2014 is TWS/Gateway running and accepting API connections?"},
      {"hung up at the greeting", "", "connection reset by TWS during the handshake" + rejected},
      {"the hello cut short", hello.substr(0, 7),
       "connection reset by TWS during the handshake" + rejected},
      {"garbage for a hello", tws::frame(std::string("garbage\0\0", 9)),
       "TWS answered the API handshake with something unreadable"},
      {"an oversized hello length", std::string("\x7f\xff\xff\xff", 4) + "garbage",
       "TWS sent a frame of 2147483647 bytes, more than the 16777216 allowed"},
  };
  for (auto& c : cases) {
    start_server(FakeTwsOptions{.greeting_reply = c.greeting_reply});
    const std::string address = server->address();
    if (!c.greeting_reply) server.reset();
    config.broker.gateway_address = address;
    const ProcessFigures before = process_figures();

    auto result = connect_ibkr(config, settings);
    ASSERT_FALSE(result) << c.name;
    const std::string text = result.error().display();
    EXPECT_TRUE(text.starts_with(
        fmt::format("config error: Failed to connect to TWS/Gateway at {} (client_id=", address)))
        << c.name << ": " << text;
    EXPECT_TRUE(text.ends_with(c.error_ends_with)) << c.name << ": " << text;
    expect_nothing_left(before, c.name, true);
  }
}

// A fault while the session streams: what the fault does to the operation
// under way, then the threads' end (the terminal's stream-ended status) while
// the terminal still holds the broker, and a clean disconnect.
TEST_F(FaultsTest, SessionFaultsEndEveryThreadAndTheSession) {
  settings.timings.read_bound = 30s;  // only a dropped socket may end these reads early
  settings.timings.cancel_wait = 30s;
  // A link quiet this long is asked for TWS's time: the fake answers, but
  // for the case where it falls silent.
  settings.connect_bounds.quiet_spell = 200ms;
  settings.connect_bounds.answer_wait = 1s;
  struct Case {
    const char* name;
    std::function<void(FakeTwsServer&)> script;
    // The operation under way when the fault comes; checks its outcome.
    std::function<void(IbkrBroker&, const std::string&)> operation;
  } cases[] = {
      {"TWS drops the socket during a read",
       [](FakeTwsServer& fake) {
         fake.on(tws::out::kReqAllOpenOrders, [](const Request&, Peer& peer) {
           const auto order = quendrix::testing::fake_tws::open_order_of(
               {.id = 9,
                .contract =
                    quendrix::testing::fake_tws::contract_of({.symbol = "AAPL", .sec_type = "STK"}),
                .action = "BUY",
                .quantity = 1,
                .type = "MKT"});
           peer.send(write::open_order(peer.server_version(), order));
           peer.close();
         });
       },
       [](IbkrBroker& broker, const std::string& name) {
         auto read = std::async(std::launch::async,
                                [&] { return broker.open_orders(ListDeadline::max()); });
         ASSERT_EQ(read.wait_for(kWait), std::future_status::ready) << name;
         auto orders = read.get();
         ASSERT_FALSE(orders) << name;  // what came before the drop is no list
         EXPECT_TRUE(
             orders.error().display().starts_with("config error: Open orders read incomplete: "))
             << name << ": " << orders.error().display();
       }},
      {"TWS drops the socket during a cancel wait",
       [](FakeTwsServer& fake) {
         fake.on(tws::out::kCancelOrder, [](const Request&, Peer& peer) { peer.close(); });
       },
       [](IbkrBroker& broker, const std::string& name) {
         auto cancel =
             std::async(std::launch::async, [&] { return broker.cancel_order(kAccount, "7"); });
         ASSERT_EQ(cancel.wait_for(kWait), std::future_status::ready) << name;
         auto answer = cancel.get();
         ASSERT_FALSE(answer) << name;
         EXPECT_TRUE(answer.error().display().starts_with("config error: Failed to cancel order: "))
             << name << ": " << answer.error().display();
       }},
      {"TWS drops the socket while streaming", nullptr,
       [this](IbkrBroker&, const std::string&) { server->drop_client(); }},
      {"TWS falls silent with the socket open", nullptr,
       [this](IbkrBroker&, const std::string&) {
         server->set_voice(quendrix::testing::fake_tws::Voice::Mute);
       }},
      {"TWS sends garbage bytes", nullptr,
       [this](IbkrBroker&, const std::string&) {
         server->push("this is not a TWS message at all");
       }},
      {"TWS sends an oversized frame length", nullptr,
       [this](IbkrBroker&, const std::string&) {
         server->push(std::string("\x01\x00\x00\x01", 4) + "and more");
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_server();
    const ProcessFigures before = process_figures();
    {
      BrokerConnection connection = connect();
      if (c.script) c.script(*server);
      ::testing::internal::CaptureStderr();
      EventReceiver events = start_streams(connection);
      ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));

      c.operation(*broker, c.name);
      EXPECT_TRUE(channel_closes(events));
      // TWS is told the session is over, though the terminal still holds it.
      EXPECT_TRUE(server->wait_for_disconnect(kWait));
      const std::string lines = ::testing::internal::GetCapturedStderr();
      for (const char* thread : {"position polling", "order stream", "P&L stream"}) {
        EXPECT_NE(lines.find(fmt::format("[ibkr] {} thread exited\n", thread)), std::string::npos)
            << thread;
      }
      expect_nothing_left(before, c.name, false);

      connection.broker->disconnect();
      broker.reset();
    }
    expect_nothing_left(before, std::string(c.name) + ", after disconnect", true);
  }
}

TEST_F(FaultsTest, ATwsMessageOfJunkIsSkippedAndTheSessionGoesOn) {
  start_server();
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));

  server->push(tws::frame(std::string("junk\0\xff\xfe\0", 8)));
  server->push(tws::frame(std::string("94\0", 3)));  // a P&L update with no fields at all
  const auto request_id = received(tws::out::kReqPnl).at(0).int_field(1);
  server->push(write::pnl(server_version(), {request_id, -4.0, 1.0, 2.0}));
  std::optional<StateEvent::AccountMetrics> later;
  do later = next_of<StateEvent::AccountMetrics>(events);
  while (later && later->metrics.dayNetPl != -4.0);
  EXPECT_TRUE(later);
  EXPECT_TRUE(connection.broker->open_orders(ListDeadline::max()));

  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  (void)::testing::internal::GetCapturedStderr();
}

// Peak resident memory of the whole test process so far, in MiB.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// What a hostile TWS sends while the session streams. Each case ends either
// with the session going on (a later P&L update still arrives) or with the
// stream's clean end; nothing spins afterwards. Figures: time until the
// outcome and the peak memory of the process. A case per test, so that each
// flood has the time-out to itself.
struct HostileCase {
  const char* name;
  std::function<void(FakeTwsServer&, Broker&, int sv)> hostile;
  bool session_goes_on;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase kHostileCases[] = {
    {"FramesOfLengthZero",
     [](FakeTwsServer& fake, Broker&, int) { fake.push(std::string(4000, '\0')); }, true},
    {"AFrameLengthOfTwoToThe31Minus1",
     [](FakeTwsServer& fake, Broker&, int) { fake.push(std::string("\x7f\xff\xff\xff", 4)); },
     false},
    // A million frames of length zero (16 MiB took a minute on two busy cores).
    {"FourMebibytesOfNuls",
     [](FakeTwsServer& fake, Broker&, int) { fake.push(std::string(4 << 20, '\0')); }, true},
    {"AnUnknownMessageId",
     [](FakeTwsServer& fake, Broker&, int) {
       fake.push(tws::frame(std::string("9999\0a\0b\0", 10)));
     },
     true},
    {"OpenOrdersWithMissingFieldsAndTextForNumbers",
     [](FakeTwsServer& fake, Broker&, int sv) {
       const std::string whole = write::open_order(sv, streamed_market_order(41));
       fake.push(truncated(whole, 20));
       std::string payload = whole.substr(4);
       payload.replace(payload.find("41"), 2, "xx");  // the order id
       fake.push(tws::frame(payload));
       fake.push(tws::frame(std::string("5\0", 2)));
     },
     true},
    // Half again the rows a read keeps: every row still has to be read past
    // (a million took nearly four minutes on two busy cores).
    {"MoreThanTheRowsAReadKeeps",
     [](FakeTwsServer& fake, Broker& broker, int) {
       std::string rows;
       for (int i = 0; i < 150'000; ++i) {
         rows += write::position(
             {kAccount, quendrix::testing::fake_tws::contract_of({.con_id = i + 1, .symbol = "S"}),
              1, 1});
       }
       rows += write::position_end();
       auto shared = std::make_shared<std::string>(std::move(rows));
       fake.on(tws::out::kReqPositions,
               [shared](const Request&, Peer& peer) { peer.send(*shared); });
       ::testing::internal::CaptureStderr();
       auto positions = broker.positions(ListDeadline::max());
       const std::string lines = ::testing::internal::GetCapturedStderr();
       ASSERT_FALSE(positions);
       EXPECT_EQ(
           positions.error().display(),
           "config error: Positions read incomplete: TWS sent more than 100000 position rows");
       EXPECT_NE(lines.find("[ibkr] reading positions ended early: TWS sent more than 100000 "
                            "position rows"),
                 std::string::npos)
           << lines;
     },
     true},
};

class HostileTwsTest : public FaultsTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileTwsTest, EndsCleanlyOrIsSurvived) {
  const HostileCase& c = GetParam();
  settings.timings.poll_pauses = 100'000;  // no poll of positions in the way
  settings.timings.read_bound = 180s;      // only the row bound may cut the flood short
  start_server();
  BrokerConnection connection = connect();
  EventReceiver events = start_streams(connection);
  ASSERT_TRUE(next_of<StateEvent::AccountMetrics>(events));
  const auto start = std::chrono::steady_clock::now();
  c.hostile(*server, *connection.broker, server_version());
  if (c.session_goes_on) {
    const auto request_id = received(tws::out::kReqPnl).at(0).int_field(1);
    server->push(write::pnl(server_version(), {request_id, -7.0, 1.0, 2.0}));
    // A flood takes the sanitized build a while to read through.
    bool went_on = false;
    const ::quendrix::testing::WorkBound bound(120s);
    while (!went_on && !bound.spent()) {
      auto later = next_of<StateEvent::AccountMetrics>(events);
      went_on = later && later->metrics.dayNetPl == -7.0;
    }
    EXPECT_TRUE(went_on) << "the session did not go on: " << bound.figures();
  } else {
    EXPECT_TRUE(channel_closes(events)) << "the stream did not end";
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // The sanitizer's allocator may still be returning the flood's memory.
  EXPECT_TRUE(settles_within(kWait, [] {
    return ::quendrix::testing::cpu_used_over(kLeftovers.quiet_window) <
           kLeftovers.most_cpu_while_quiet;
  })) << "spins";
  const std::string figures =
      fmt::format("{}: {} in {} ms, peak RSS {} MiB\n", c.name,
                  c.session_goes_on ? "goes on" : "stream ended", took.count(), peak_rss_mib());
  ::testing::internal::CaptureStderr();
  connection.broker->disconnect();
  EXPECT_TRUE(channel_closes(events));
  (void)::testing::internal::GetCapturedStderr();
  RecordProperty("figures", figures);
  std::printf("%s", figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTwsTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// TWS answers the handshake and startApi, then never sends nextValidId: the
// connect fails at its bound with a text that says so, leaving nothing.
TEST_F(FaultsTest, NoNextValidIdAfterTheHandshakeFailsTheConnect) {
  start_server();
  server->on_start([](const Request&, Peer& peer) {
    peer.send(write::managed_accounts("DU1234567"));  // and never nextValidId
  });
  const ProcessFigures before = process_figures();
  const auto start = std::chrono::steady_clock::now();
  auto result = connect_ibkr(config, settings);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().display().find("TWS sent no next valid order id within 2000 ms"),
            std::string::npos)
      << result.error().display();
  EXPECT_LT(took, settings.connect_bounds.next_valid_id_timeout + 2s);
  expect_nothing_left(before, "no nextValidId", true);
}

// TWS sends a nextValidId no order id can come of: the connect fails at once,
// saying what TWS sent, instead of waiting out its bound for another.
TEST_F(FaultsTest, AnUnusableNextValidIdFailsTheConnectAtOnce) {
  const struct {
    const char* sent;
    const char* says;
  } cases[] = {
      {"2147483648", "TWS sent next valid order id 2147483648, which is no 32-bit order id"},
      {"-2147483649", "TWS sent next valid order id -2147483649, which is no 32-bit order id"},
      {"12x",
       "TWS sent a next valid order id that cannot be read (message 9: \"12x\" is not an "
       "integer)"},
  };
  settings.connect_bounds.next_valid_id_timeout = 60s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    start_server();
    server->on_start([sent = std::string(c.sent)](const Request&, Peer& peer) {
      peer.send(tws::frame(write::fields({std::to_string(tws::in::kNextValidId), "1", sent})));
      peer.send(write::managed_accounts("DU1234567"));
    });
    const auto start = std::chrono::steady_clock::now();
    auto result = connect_ibkr(config, settings);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().display().find(c.says), std::string::npos) << result.error().display();
    EXPECT_LT(took, settings.connect_bounds.next_valid_id_timeout / 2) << "waited out its bound";
  }
}

// Sessions one after another on one fake: each leaves nothing behind.
TEST_F(FaultsTest, FiftyConnectDisconnectCyclesLeaveNothingBehind) {
  settings.timings.poll_pauses = 1000;  // the same requests in every cycle: one poll at the start
  start_server();
  const std::size_t idle_threads = process_figures().threads;
  const auto cycle = [&] {
    BrokerConnection connection = connect();
    ::testing::internal::CaptureStderr();
    EventReceiver events = start_streams(connection);
    const bool streamed = next_of<StateEvent::AccountMetrics>(events).has_value();
    close_session(connection);
    server->forget_received();
    const bool ended = channel_closes(events);
    (void)::testing::internal::GetCapturedStderr();
    broker.reset();
    return streamed && ended;
  };
  ASSERT_TRUE(cycle());  // first-use allocations of the libraries
  ASSERT_TRUE(settles_within(kWait, [&] { return process_figures().threads <= idle_threads; }));
  // Room for a library's lazily grown buffers; a session's own leftovers,
  // fifty times over, would be far more.
  expect_cycles_leave_nothing(
      50, [&](int) { return cycle(); }, 16 * 1024, kWait);
}

}  // namespace
}  // namespace quendrix::ibkr
