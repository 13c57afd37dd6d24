// Lookups, session reads and disconnect of IbkrBroker against the fake TWS.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "fake_session.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/reads/account_summary.h"
#include "ibkr/reads/open_orders_read.h"
#include "ibkr/reads/positions_read.h"
#include "scenarios.h"

namespace quendrix::ibkr {
namespace {

using namespace testing;
namespace write = quendrix::testing::fake_tws::write;
using quendrix::testing::fake_tws::FakeTwsOptions;
using quendrix::testing::fake_tws::Peer;
using quendrix::testing::fake_tws::Request;

// Builds a USD stock contract through the fake's contract_of. Tests that need a future or an
// option take this result and overwrite sec_type, so every contract in the file starts as a stock.
tws::Contract stock(std::int64_t con_id, const char* symbol) {
  return quendrix::testing::fake_tws::contract_of(
      {.con_id = con_id, .symbol = symbol, .sec_type = "STK", .currency = "USD"});
}

// Fixture for the reads. Each test gets a fake TWS that reports DU111 as its only managed account,
// so reads keep DU111's rows until a test switches account.
class ReadsTest : public FakeSessionTest {
 protected:
  void SetUp() override { start_server(FakeTwsOptions{.managed_accounts = "DU111"}); }
};

// The expected suggestion and instrument come from the fake's default handlers for matching
// symbols and contract details, since no handler is set here.
TEST_F(ReadsTest, LookupsConvertTheReplies) {
  BrokerConnection connection = connect();
  auto hits = connection.broker->search_symbols("AAP");
  ASSERT_TRUE(hits) << hits.error().display();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->at(0), (SymbolSuggestion{"265598", "AAPL", "APPLE INC", "Stock"}));
  // wait_for blocks until the fake has seen at least the given count of requests with that message
  // id, or the wait runs out. The search pattern travels as the request's last field.
  ASSERT_TRUE(server->wait_for(tws::out::kReqMatchingSymbols, 1, kWait));
  EXPECT_EQ(received(tws::out::kReqMatchingSymbols).at(0).fields.back(), "AAP");

  auto instrument = connection.broker->get_instrument("AAPL");
  ASSERT_TRUE(instrument) << instrument.error().display();
  EXPECT_EQ(instrument->symbol, "AAPL");
  EXPECT_EQ(instrument->description, "APPLE INC");
  EXPECT_EQ(instrument->priceIncrement, 0.01);
  EXPECT_EQ(instrument->tradingHours, "20261215:0400-20261215:2000; 20261216:0400-20261216:2000");
  connection.broker->disconnect();
}

// Each handler replaces the fake's default answer for one request id. Replies echo the request's
// own id, field 1 for matching symbols and field 2 for contract details, so the broker pairs them
// with the waiting lookup.
TEST_F(ReadsTest, LookupFailures) {
  server->on(tws::out::kReqMatchingSymbols, [](const Request& r, Peer& peer) {
    // An error notice tied to the search's request id ends the lookup. Its code and text show up
    // in the message as "TWS error 321: Invalid pattern", behind the search-failure prefix.
    peer.send(write::error(peer.server_version(), {r.int_field(1), 321, "Invalid pattern", ""}));
  });
  server->on(tws::out::kReqContractDetails, [](const Request& r, Peer& peer) {
    // An end with no details before it makes the broker report that no contract was found, rather
    // than a TWS error.
    peer.send(write::contract_details_end(r.int_field(2)));
  });
  BrokerConnection connection = connect();
  EXPECT_EQ(connection.broker->search_symbols("??").error().display(),
            "config error: Symbol search failed: TWS error 321: Invalid pattern");
  EXPECT_EQ(connection.broker->get_instrument("NOPE").error().display(),
            "config error: No contract found for NOPE");

  // The first session is closed before the handler is replaced and a second session connects, so
  // the error path of contract details is checked on a fresh session.
  close_session(connection);
  server->on(tws::out::kReqContractDetails, [](const Request& r, Peer& peer) {
    peer.send(write::error(peer.server_version(),
                           {r.int_field(2), 200, "No security definition has been found", ""}));
  });
  BrokerConnection second = connect();
  EXPECT_EQ(second.broker->get_instrument("NOPE").error().display(),
            "config error: Contract details failed: TWS error 200: No security definition has "
            "been found");
  second.broker->disconnect();
}

// A TWS that never answers a lookup: the lookup ends at the read bound, and
// at once when the session is let go, which then ends with every thread.
TEST_F(ReadsTest, UnansweredLookupsEndAtTheBoundOrAtDisconnect) {
  // Handlers that send nothing. The fake takes the request and never answers, so only the read
  // bound or a disconnect can end the lookup.
  server->on(tws::out::kReqMatchingSymbols, [](const Request&, Peer&) {});
  server->on(tws::out::kReqContractDetails, [](const Request&, Peer&) {});
  // The bound's value appears in the error text. At 200ms the message reads "within 200 ms".
  settings.timings.read_bound = 200ms;
  BrokerConnection connection = connect();
  EXPECT_EQ(connection.broker->search_symbols("AAP").error().display(),
            "config error: Symbol search failed: TWS sent no answer within 200 ms");
  EXPECT_EQ(connection.broker->get_instrument("AAPL").error().display(),
            "config error: Contract details failed: TWS sent no answer within 200 ms");
  // A pattern holding bytes outside printable ASCII is refused with the search-failure prefix. The
  // check is on the text only, so it does not depend on a TWS answer.
  const auto refused = connection.broker->search_symbols("Z\xC3\xBCrich").error().display();
  EXPECT_TRUE(refused.starts_with("config error: Symbol search failed: ")) << refused;
  EXPECT_NE(refused.find("only printable ASCII"), std::string::npos) << refused;
  close_session(connection);

  // A 60s bound is far past kWait, so in the cases below the disconnect alone must end the waiting
  // lookup.
  settings.timings.read_bound = 60s;
  struct Case {
    const char* name;
    int request;
    std::function<std::string(Broker&)> lookup;
    // The two lookups end differently when cut by a disconnect. A search gives back an empty list,
    // checked as "0 found", while contract details give an error with the details-failure prefix.
    const char* answer_starts;
  } cases[] = {
      {"search", tws::out::kReqMatchingSymbols,
       [](Broker& b) {
         auto found = b.search_symbols("AAP");
         return found ? fmt::format("{} found", found->size()) : found.error().display();
       },
       "0 found"},
      {"details", tws::out::kReqContractDetails,
       [](Broker& b) {
         auto found = b.get_instrument("AAPL");
         return found ? std::string("found") : found.error().display();
       },
       "config error: Contract details failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the fake's record of requests, so the wait_for below counts this case's request and
    // not the earlier sessions'.
    server->forget_received();
    BrokerConnection waiting = connect();
    ::testing::internal::CaptureStderr();
    // Starts the session's streams, so the exit of the P&L stream thread can be checked in the
    // captured log after the disconnect.
    EventReceiver events = start_streams(waiting);
    // The lookup blocks until it is answered or cut, so it runs on its own thread while this
    // thread disconnects.
    auto lookup = std::async(std::launch::async, [&] { return c.lookup(*waiting.broker); });
    // Disconnecting only once the request has reached the fake makes sure the lookup is really
    // waiting when the session goes.
    ASSERT_TRUE(server->wait_for(c.request, 1, kWait));
    waiting.broker->disconnect();
    // With a 60s bound, finishing within kWait shows that the disconnect itself ended the lookup.
    ASSERT_EQ(lookup.wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(lookup.get().starts_with(c.answer_starts));
    EXPECT_TRUE(server->wait_for_disconnect(kWait));
    EXPECT_TRUE(channel_closes(events));
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("[ibkr] P&L stream thread exited"), std::string::npos) << lines;
  }
}

// Of the four rows, only the first is kept. A zero quantity is dropped, the lowercase "du111" does
// not match DU111, and U222 is another account.
TEST_F(ReadsTest, PositionsAreTheSelectedAccountsNonZeroRows) {
  server->on(tws::out::kReqPositions, [](const Request&, Peer& peer) {
    peer.send(write::position({"DU111", stock(1, "AAPL"), 100, 150}));
    peer.send(write::position({"DU111", stock(2, "ZERO"), 0, 1}));
    peer.send(write::position({"du111", stock(3, "CASE"), 5, 1}));
    peer.send(write::position({"U222", stock(4, "MSFT"), 7, 300}));
    peer.send(write::position_end());
  });
  BrokerConnection connection = connect();
  // ListDeadline::max() sets no caller deadline, so only the read bound and the answer's end can
  // stop the read.
  auto positions = connection.broker->positions(ListDeadline::max());
  ASSERT_TRUE(positions);
  ASSERT_EQ(positions->size(), 1u);
  EXPECT_EQ(positions->at(0).symbol, "AAPL");

  // Account selection and the switch acknowledgement are reached through the concrete IbkrBroker,
  // not the Broker interface.
  auto& broker = dynamic_cast<IbkrBroker&>(*connection.broker);
  ASSERT_TRUE(broker.set_account("U222"));
  // As the polling thread does once it has told the terminal.
  broker.switch_sent(broker.account_choice().switches);
  positions = connection.broker->positions(ListDeadline::max());
  ASSERT_TRUE(positions) << positions.error().display();
  ASSERT_EQ(positions->size(), 1u);
  // The row's uid joins the account and the contract's con id with a dash. U222 with con id 4
  // gives "U222-4".
  EXPECT_EQ(positions->at(0).uid, "U222-4");
  // Each read is cancelled once its end came.
  EXPECT_TRUE(server->wait_for(tws::out::kCancelPositions, 3, kWait));
  connection.broker->disconnect();
  // After disconnect both list reads fail at once with the same disconnected error, without
  // reaching the fake.
  EXPECT_EQ(connection.broker->positions(ListDeadline::max()).error().display(),
            "config error: IBKR client disconnected");
  EXPECT_EQ(connection.broker->open_orders(ListDeadline::max()).error().display(),
            "config error: IBKR client disconnected");
}

// A read ends early when TWS goes silent or closes. In both cases it returns the rows that arrived
// before the end.
TEST_F(ReadsTest, ReadsEndWithWhatTheyHadWhenTwsGoesSilentOrAway) {
  // Long enough for the row to arrive on a loaded machine.
  settings.timings.read_bound = 500ms;
  BrokerConnection connection = connect();
  // The handlers are set after connect, so the reads made during connect still got the fake's
  // default, complete answers.
  server->on(tws::out::kReqPositions, [](const Request&, Peer& peer) {
    peer.send(write::position({"DU111", stock(1, "AAPL"), 100, 150}));  // and never the end
  });
  server->on(tws::out::kReqAllOpenOrders, [](const Request&, Peer&) {});
  // read_positions is called on the client directly, rather than through the broker, to see the
  // outcome and the partial rows that the broker would turn into an error.
  const PositionsRead silent = read_positions(**broker->client(), "DU111", settings.timings);
  EXPECT_EQ(silent.outcome, ReadOutcome::EndedEarly);
  EXPECT_EQ(silent.positions.size(), 1u);
  // Open orders with no answer at all also end at the bound as EndedEarly, not as an error of
  // another kind.
  EXPECT_EQ(read_open_orders(**broker->client(), "DU111", settings.timings).outcome,
            ReadOutcome::EndedEarly);

  server->on(tws::out::kReqPositions, [](const Request&, Peer& peer) {
    peer.send(write::position({"DU111", stock(1, "AAPL"), 100, 150}));
    // Closing the connection after one row ends the read as SessionClosed, and the row already
    // received is kept.
    peer.close();
  });
  // A copy with a kWait bound, so the close, not the bound, is what ends this read.
  Timings unbounded = settings.timings;
  unbounded.read_bound = kWait;
  const PositionsRead cut = read_positions(**broker->client(), "DU111", unbounded);
  EXPECT_EQ(cut.outcome, ReadOutcome::SessionClosed);
  EXPECT_EQ(cut.positions.size(), 1u);
  connection.broker->disconnect();
}

// positionEnd names no request: reads at once must still each get their own
// whole answer, and none of an answer given up early may reach the next read.
class PositionReadsTest : public ReadsTest {
 protected:
  // Answers the n-th reqPositions (from 1) with `rows(n)` rows of con ids
  // n * 100000 + i, a pause every ten rows, then positionEnd. The first
  // answer falls silent for `silence` after its 20th row. Gives the count of
  // answers begun, read by other handlers on the fake's one thread.
  std::shared_ptr<int> answer_slowly(std::function<int(int)> rows, std::chrono::milliseconds pause,
                                     std::chrono::milliseconds silence = {}) {
    // The counter is shared with the handler, which runs on the fake's thread. Other handlers and
    // the caller read it to tell which answer is in progress.
    auto count = std::make_shared<int>(0);
    server->on(tws::out::kReqPositions, [rows, pause, silence, count](const Request&, Peer& peer) {
      // n counts reqPositions answers begun after this handler was set, from 1. A read made during
      // connect happened earlier and is not counted.
      const int n = ++*count;
      for (int i = 0; i < rows(n); ++i) {
        // The con id carries the answer number. For example, answer 2's row 7 gets con id 200007,
        // and answers_of divides by 100000 to get 2 back.
        peer.send(write::position({"DU111", stock(n * 100000 + i, "AAPL"), 1, 1}));
        // Pauses after rows 9, 19, 29 and so on. For 300 rows with a 10ms pause that is 30 pauses,
        // at least 300ms in all.
        if (i % 10 == 9) std::this_thread::sleep_for(pause);
        // Only the first answer falls silent, after its 20th row (i == 19), before sending the
        // rest.
        if (n == 1 && i == 19) std::this_thread::sleep_for(silence);
      }
      peer.send(write::position_end());
    });
    return count;
  }

  // A whole read of one answer, none of another.
  static void expect_only_answer(const PositionsRead& read, std::int64_t answer) {
    // The later answers in these tests have five rows, so a whole read of one answer has exactly
    // five, all of the same answer number.
    EXPECT_EQ(read.outcome, ReadOutcome::Complete);
    EXPECT_EQ(read.positions.size(), 5u);
    EXPECT_EQ(answers_of(read.positions), std::set<std::int64_t>{answer});
  }

  // Reads the answer number back from the instrument id, which holds the con id as text. For
  // example, "100004" / 100000 gives 1.
  static std::set<std::int64_t> answers_of(const std::vector<Position>& positions) {
    std::set<std::int64_t> answers;
    for (const auto& p : positions)
      answers.insert(std::stoll(p.positionKey->instrumentId.value()) / 100000);
    return answers;
  }
};

// Each answer is 1000 rows with a 1ms pause per ten rows, long enough for the two reads to
// overlap. Neither read may mix the rows of two answers.
TEST_F(PositionReadsTest, TwoReadsAtOnceEachGetTheWholeAnswer) {
  BrokerConnection connection = connect();
  answer_slowly([](int) { return 1000; }, 1ms);
  auto first = std::async(std::launch::async,
                          [&] { return connection.broker->positions(ListDeadline::max()); });
  auto second = std::async(std::launch::async,
                           [&] { return connection.broker->positions(ListDeadline::max()); });
  // Both reads must succeed with exactly 1000 rows, all from a single answer.
  for (auto* read : {&first, &second}) {
    auto positions = read->get();
    ASSERT_TRUE(positions);
    EXPECT_EQ(positions->size(), 1000u);
    EXPECT_EQ(answers_of(*positions).size(), 1u) << "rows of two answers in one read";
  }
  // Each read's cancelPositions went out before the next read's request (the
  // first pair is the connect's read). The last may still be on its way.
  ASSERT_TRUE(server->wait_for(tws::out::kCancelPositions, 3, 4 * kWait));
  std::vector<int> order;
  for (const auto& r : server->received()) {
    if (r.message_id == tws::out::kReqPositions || r.message_id == tws::out::kCancelPositions) {
      order.push_back(r.message_id);
    }
  }
  const int req = tws::out::kReqPositions, cancel = tws::out::kCancelPositions;
  // Request and cancel alternate strictly, so a second reqPositions never goes out while an
  // earlier read's answer is still open.
  EXPECT_EQ(order, (std::vector<int>{req, cancel, req, cancel, req, cancel}));
  connection.broker->disconnect();
}

// Each case gives up on the first answer, which has 300 rows, in its own way. The next read must
// then hold only the five rows of answer 2.
TEST_F(PositionReadsTest, AReadGivenUpLeavesNothingForTheNext) {
  struct Case {
    const char* name;
    std::chrono::milliseconds bound;
    std::size_t max_rows;
    std::chrono::milliseconds silence;
  } cases[] = {
      {"cut by the bound", 100ms, 100'000, 0ms},
      {"more rows than one read takes", 3000ms, 50, 0ms},
      // The rest of the answer comes after the next read has started.
      {"cut, then silent past a second before the rest", 100ms, 100'000, 1500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrokerConnection connection = connect();
    // Set after connect, so answer 1 is this case's first direct read and answer 2 is the read
    // that must stay clean.
    answer_slowly([](int n) { return n == 1 ? 300 : 5; }, 10ms, c.silence);
    Timings first_bound = settings.timings;
    first_bound.read_bound = c.bound;
    first_bound.max_rows_per_read = c.max_rows;
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the read only, so the log can be checked line for line in the
    // row-cap case.
    const PositionsRead given_up = read_positions(**broker->client(), "DU111", first_bound);
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(given_up.outcome, ReadOutcome::EndedEarly);
    EXPECT_LT(given_up.positions.size(), 300u);
    // Only the row-cap case stops at a known row, so only there can the exact count and the exact
    // log line be checked.
    if (c.max_rows == 50) {
      EXPECT_EQ(given_up.positions.size(), 50u);
      EXPECT_EQ(lines,
                "[ibkr] reading positions ended early: TWS sent more than 50 position rows\n");
    }
    Timings long_bound = settings.timings;
    long_bound.read_bound = 10s;  // the rest of the first answer comes first
    // The next read must get answer 2 alone. None of the rows of the given-up answer 1, which
    // carry 100000-range con ids, may be counted.
    expect_only_answer(read_positions(**broker->client(), "DU111", long_bound), 2);
    // Each case closes its session, so the next case connects afresh with its own handler.
    close_session(connection);
  }
}

// A read that stops at its row cap leaves TWS sending; a TWS that goes on
// past cancelPositions and past the check before the next read gets no row
// into a later read: each fails until TWS is quiet, then reads its own answer.
TEST_F(PositionReadsTest, AFloodPastTheCancelReachesNoLaterRead) {
  constexpr int kFlood = 30'000;
  // The fake keeps sending position rows after the cancel, kFlood rows in all, so the first read's
  // answer is still arriving when later reads start.
  quendrix::testing::fake_tws::answer_positions_flooding_past_cancel(*server, kFlood);
  // The cap of 1000 rows stops the first read long before the flood ends.
  settings.timings.max_rows_per_read = 1'000;
  BrokerConnection connection = connect();
  ::testing::internal::CaptureStderr();
  const PositionsRead capped = read_positions(**broker->client(), "DU111", settings.timings);
  EXPECT_EQ(capped.outcome, ReadOutcome::EndedEarly);
  // The why text names the cap that was set, 1000 here.
  EXPECT_EQ(capped.why, "TWS sent more than 1000 position rows");
  std::set<std::string> refusals;
  std::optional<PositionsRead> whole;
  // Generous time for the flood to drain. Later reads fail as long as rows are still arriving.
  const auto give_up = std::chrono::steady_clock::now() + 24 * kWait;
  // Reads again and again until one completes, collecting each failed read's reason, so the
  // refusal caused by the flood can be checked.
  while (!whole && std::chrono::steady_clock::now() < give_up) {
    PositionsRead read = read_positions(**broker->client(), "DU111", settings.timings);
    if (read.outcome == ReadOutcome::Complete) {
      whole = std::move(read);
    } else {
      refusals.insert(read.why);
    }
  }
  (void)::testing::internal::GetCapturedStderr();
  // At least one later read must have been refused because rows kept coming after the cancel.
  EXPECT_TRUE(refusals.contains("TWS kept sending positions after cancelPositions"));
  ASSERT_TRUE(whole) << "TWS never fell quiet";
  std::vector<std::string> symbols;
  for (const auto& p : whole->positions) symbols.push_back(p.symbol.value_or(""));
  // The read that finally completes must hold only the fake's two rows, with no row of the flood.
  EXPECT_EQ(symbols, (std::vector<std::string>{"AAPL", "MSFT"})) << "rows of the flood taken";
  close_session(connection);
}

// A list cut short, however it was cut, is an error naming the cut.
TEST_F(ReadsTest, AListCutShortIsAnErrorSayingWhatCutIt) {
  // The bound and the cap are set low enough that each case's answer ends the read in the way its
  // name says.
  settings.timings.read_bound = 500ms;
  settings.timings.max_rows_per_read = 3;
  const auto one_order = [](Peer& peer) {
    peer.send(write::open_order(peer.server_version(), quendrix::testing::fake_tws::open_order_of(
                                                           {.id = 9,
                                                            .contract = stock(1, "AAPL"),
                                                            .action = "BUY",
                                                            .quantity = 1,
                                                            .type = "MKT"})));
  };
  const auto one_row = [](Peer& peer) {
    peer.send(write::position({"DU111", stock(1, "AAPL"), 100, 150}));
  };
  // The error notice carries id -1, so it is tied to no request. It still ends the read with its
  // code and text.
  const auto refusal = [](Peer& peer) {
    peer.send(write::error(peer.server_version(), {-1, 321, "Read-Only mode", ""}));
  };
  struct Case {
    const char* name;
    int request;
    std::function<void(Peer&)> answer;
    // An empty error means the wording comes from the session's own end reason, so only the prefix
    // is checked.
    std::string error;
  } cases[] = {
      {"positions, bound reached", tws::out::kReqPositions, one_row,
       "config error: Positions read incomplete: TWS did not end the answer in time"},
      {"positions, row cap", tws::out::kReqPositions,
       [&](Peer& peer) {
         for (int i = 0; i < 4; ++i) one_row(peer);
         peer.send(write::position_end());
       },
       "config error: Positions read incomplete: TWS sent more than 3 position rows"},
      {"positions, error notice", tws::out::kReqPositions,
       [&](Peer& peer) {
         one_row(peer);
         refusal(peer);
       },
       "config error: Positions read incomplete: TWS error 321: Read-Only mode"},
      {"positions, stream ended", tws::out::kReqPositions,
       [&](Peer& peer) {
         one_row(peer);
         peer.close();
       },
       ""},
      {"open orders, bound reached", tws::out::kReqAllOpenOrders, one_order,
       "config error: Open orders read incomplete: TWS did not end the answer in time"},
      {"open orders, error notice", tws::out::kReqAllOpenOrders,
       [&](Peer& peer) {
         one_order(peer);
         refusal(peer);
       },
       "config error: Open orders read incomplete: TWS error 321: Read-Only mode"},
      {"open orders, stream ended", tws::out::kReqAllOpenOrders,
       [&](Peer& peer) {
         one_order(peer);
         peer.close();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case connects first and only then sets its handler, so the reads made during connect
    // are answered normally.
    BrokerConnection connection = connect();
    // The handler captures the case by reference. The case outlives it, because the handler is
    // replaced once the session has closed.
    server->on(c.request, [&c](const Request&, Peer& peer) { c.answer(peer); });
    ::testing::internal::CaptureStderr();
    // The fake's request id picks which list is read, and only the error text is kept.
    const std::string error =
        c.request == tws::out::kReqPositions
            ? connection.broker->positions(ListDeadline::max()).error().display()
            : connection.broker->open_orders(ListDeadline::max()).error().display();
    (void)::testing::internal::GetCapturedStderr();
    if (c.error.empty()) {
      // The session's own words for its end.
      EXPECT_TRUE(error.starts_with(c.request == tws::out::kReqPositions
                                        ? "config error: Positions read incomplete: "
                                        : "config error: Open orders read incomplete: "))
          << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    close_session(connection);
    // Puts back handlers that answer at once with an end, so the next case's connect reads
    // complete.
    server->on(tws::out::kReqPositions,
               [](const Request&, Peer& peer) { peer.send(write::position_end()); });
    server->on(tws::out::kReqAllOpenOrders,
               [](const Request&, Peer& peer) { peer.send(write::open_order_end()); });
  }
}

// The caller's deadline bounds a read, whatever the read bound: two reads by
// one deadline end together.
TEST_F(ReadsTest, ReadsEndByTheCallersDeadline) {
  // The read bound is ten times kWait, so finishing within kWait can only be the caller's deadline
  // at work.
  settings.timings.read_bound = 10 * kWait;
  BrokerConnection connection = connect();
  server->on(tws::out::kReqPositions, [](const Request&, Peer&) {});
  server->on(tws::out::kReqAllOpenOrders, [](const Request&, Peer&) {});
  // One deadline, 300ms away, is shared by both reads.
  const auto deadline = std::chrono::steady_clock::now() + 300ms;
  // The reads run one after the other. The open orders read may only use what is left of the
  // 300ms, not a fresh 300ms.
  auto reads = std::async(std::launch::async, [&] {
    auto positions = connection.broker->positions(deadline);
    return std::pair(std::move(positions), connection.broker->open_orders(deadline));
  });
  // If each read waited out its own bound, this wait would fail long before either read ended.
  ASSERT_EQ(reads.wait_for(kWait), std::future_status::ready);
  auto [positions, orders] = reads.get();
  EXPECT_EQ(positions.error().display(),
            "config error: Positions read incomplete: TWS did not end the answer in time");
  EXPECT_EQ(orders.error().display(),
            "config error: Open orders read incomplete: TWS did not end the answer in time");
  close_session(connection);
}

// After positionEnd TWS keeps sending updates until it has read the cancel:
// those still on their way belong to the finished read, not to the next one.
TEST_F(PositionReadsTest, UpdatesBeforeTheCancelTakesHoldGoToNoLaterRead) {
  BrokerConnection connection = connect();
  // Five rows per answer and no pauses, so each read ends quickly and its cancel follows.
  const auto answers = answer_slowly([](int) { return 5; }, 0ms);
  server->on(tws::out::kCancelPositions,
             [answers, sent = std::make_shared<bool>(false)](const Request&, Peer& peer) {
               // answers is 1 only until the second read's reqPositions is answered, so later
               // cancels fall through.
               if (*answers != 1 || *sent) return;  // only the first read's cancel
               *sent = true;
               // Waiting 200ms lets the second read begin before the stale rows go out.
               std::this_thread::sleep_for(200ms);  // updates still on their way
               // The late rows carry answer 1's con ids, 100000 to 100002. expect_only_answer
               // catches them if they reach the second read.
               for (int i = 0; i < 3; ++i)
                 peer.send(write::position({"DU111", stock(100000 + i, "AAPL"), 2, 1}));
             });
  const PositionsRead first = read_positions(**broker->client(), "DU111", settings.timings);
  ASSERT_EQ(first.outcome, ReadOutcome::Complete);
  expect_only_answer(read_positions(**broker->client(), "DU111", settings.timings), 2);
  close_session(connection);
}

// The check before a read may be answered late: that read gives up at its
// bound, and the late answer still counts for the read after it.
TEST_F(PositionReadsTest, ALateCheckEndsOnlyTheReadThatWaitedForIt) {
  BrokerConnection connection = connect();
  answer_slowly([](int) { return 5; }, 0ms);
  // The current-time request is the check that comes before a positions read. The first check is
  // answered 600ms late, past the 300ms bound.
  server->on(tws::out::kReqCurrentTime,
             [count = std::make_shared<int>(0)](const Request&, Peer& peer) {
               if (++*count == 1) std::this_thread::sleep_for(600ms);
               peer.send(write::current_time(0));
             });
  Timings short_bound = settings.timings;
  short_bound.read_bound = 300ms;
  ::testing::internal::CaptureStderr();
  // The read that waited for the check is refused, with no rows and one log line.
  const PositionsRead waited = read_positions(**broker->client(), "DU111", short_bound);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ibkr] failed to fetch positions: TWS did not confirm the end of the earlier "
            "positions read\n");
  EXPECT_EQ(waited.outcome, ReadOutcome::Refused);
  EXPECT_TRUE(waited.positions.empty());
  // The next read gets answer 1. This shows the refused read never sent reqPositions, and that the
  // late check answer let the next read go ahead.
  expect_only_answer(read_positions(**broker->client(), "DU111", settings.timings), 1);
  close_session(connection);
}

TEST_F(ReadsTest, AnUnreadableRowEndsTheReadWithALine) {
  BrokerConnection connection = connect();
  server->on(tws::out::kReqPositions, [](const Request&, Peer& peer) {
    peer.send(write::position({"DU111", stock(1, "AAPL"), 100, 150}));
    // truncated cuts the second row's message short, so it cannot be read as a position. The end
    // after it is never reached.
    peer.send(truncated(write::position({"DU111", stock(2, "MSFT"), 5, 1}), 6));
    peer.send(write::position_end());
  });
  ::testing::internal::CaptureStderr();
  const PositionsRead read = read_positions(**broker->client(), "DU111", settings.timings);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  // Only the row before the unreadable one is kept, and the read ends early with its reason in the
  // log.
  EXPECT_EQ(read.outcome, ReadOutcome::EndedEarly);
  EXPECT_EQ(read.positions.size(), 1u);
  EXPECT_TRUE(lines.starts_with("[ibkr] reading positions ended early: ")) << lines;
  // The session goes on.
  EXPECT_EQ(connection.broker->open_orders(ListDeadline::max())->size(), 1u);
  connection.broker->disconnect();
}

// TWS reports the open orders of every account: the selected account's are
// listed, with one naming no account.
TEST_F(ReadsTest, OpenOrdersAreTheSelectedAccountsAndAttachOnlyEarlierStatuses) {
  server->on(tws::out::kReqAllOpenOrders, [](const Request&, Peer& peer) {
    const int sv = peer.server_version();
    const auto order = [](std::int32_t id, const char* account = "DU111") {
      return quendrix::testing::fake_tws::open_order_of({.id = id,
                                                         .contract = stock(1, "AAPL"),
                                                         .action = "BUY",
                                                         .quantity = 10,
                                                         .type = "LMT",
                                                         .limit = 5,
                                                         .tif = "DAY",
                                                         .account = account,
                                                         .status = "Submitted"});
    };
    tws::OrderStatus status;
    status.order_id = 2;
    status.status = "PreSubmitted";
    status.remaining = 10;
    // Two statuses for order 2 come before its openOrder. The later one, Filled at 5.5, is the one
    // that applies.
    peer.send(write::order_status(sv, status));
    status.status = "Filled";
    status.filled = 10;
    status.remaining = 0;
    status.avg_fill_price = 5.5;
    peer.send(write::order_status(sv, status));
    peer.send(write::open_order(sv, order(2)));
    // Order 4 belongs to U222 and is dropped. Order 5 names no account and is kept, with no
    // account set.
    peer.send(write::open_order(sv, order(4, "U222")));
    peer.send(write::open_order(sv, order(5, "")));
    // A warning tied to order 3 does not end the read; the list still completes.
    peer.send(write::error(sv, {3, 2109, "Order Event Warning", ""}));
    peer.send(write::open_order(sv, order(3)));
    status.order_id = 3;
    // This status comes after order 3's openOrder, so it is not attached. Order 3 stays WORKING
    // from its own "Submitted", with no filled quantity.
    peer.send(write::order_status(sv, status));
    peer.send(write::open_order_end());
  });
  BrokerConnection connection = connect();
  auto orders = connection.broker->open_orders(ListDeadline::max());
  ASSERT_TRUE(orders);
  // Three orders are listed, in arrival order: 2, 5 and 3.
  ASSERT_EQ(orders->size(), 3u);
  EXPECT_EQ(orders->at(0).status, "FILLED");
  EXPECT_EQ(orders->at(0).averagePrice, 5.5);
  EXPECT_EQ(orders->at(0).account, "DU111");
  EXPECT_EQ(orders->at(1).orderId, "5");
  EXPECT_EQ(orders->at(1).account, std::nullopt);
  EXPECT_EQ(orders->at(2).status, "WORKING");
  EXPECT_EQ(orders->at(2).filledQuantity, std::nullopt);
  connection.broker->disconnect();
}

// Order ids are per TWS client: client 7's order 530 is not ours, though
// we have an order 530 too. Both are listed apart, each with its own status,
// ours by order id, and only ours can be cancelled from here.
TEST_F(ReadsTest, OrdersOfEveryClientAreListedApartAndOnlyOursCancel) {
  server->on(tws::out::kReqAllOpenOrders, [](const Request&, Peer& peer) {
    const int sv = peer.server_version();
    const auto order = [&](std::int32_t id, std::int32_t client, std::int64_t perm,
                           tws::Contract contract, const char* action) {
      auto o = quendrix::testing::fake_tws::open_order_of({.id = id,
                                                           .contract = std::move(contract),
                                                           .action = action,
                                                           .quantity = 3,
                                                           .type = "LMT",
                                                           .limit = 135.5,
                                                           .tif = "DAY",
                                                           .account = "DU111",
                                                           .perm_id = perm,
                                                           .status = "Submitted"});
      o.order.client_id = client;
      return write::open_order(sv, o);
    };
    const auto status = [&](std::int32_t id, std::int64_t perm, const char* text) {
      tws::OrderStatus s;
      s.order_id = id;
      s.perm_id = perm;
      s.status = text;
      return write::order_status(sv, s);
    };
    // peer.client_id() is this session's client id. Orders with client 7 belong to another TWS
    // client.
    const std::int32_t ours = peer.client_id();
    auto future = stock(551601503, "ES");
    future.sec_type = "FUT";
    // Both statuses are for order id 530 and differ only in perm id. Each is matched to its order
    // by perm id, so ours gets Submitted and client 7's gets PreSubmitted.
    peer.send(status(530, 9001, "Submitted"));
    peer.send(status(530, 9002, "PreSubmitted"));
    peer.send(order(530, ours, 9001, stock(2, "MSFT"), "BUY"));
    peer.send(order(530, 7, 9002, stock(3, "NVDA"), "SELL"));
    peer.send(order(528, ours, 9000, stock(2, "MSFT"), "BUY"));
    peer.send(order(12, 7, 9003, future, "BUY"));
    peer.send(write::open_order_end());
  });
  BrokerConnection connection = connect();
  auto orders = connection.broker->open_orders(ListDeadline::max());
  ASSERT_TRUE(orders);
  std::vector<std::string> keys;
  for (const Order& o : *orders)
    keys.push_back(o.orderChainId.value_or("?") + " " + *o.instrument + " " + *o.status);
  // An order of ours is keyed by its order id. Another client's order is keyed as id/client/perm,
  // so the two 530s stay apart.
  EXPECT_EQ(keys, (std::vector<std::string>{"528 MSFT WORKING", "530/7/9002 NVDA PENDING",
                                            "530 MSFT WORKING", "12/7/9003 ES WORKING"}));

  // Cancelling another client's order is refused before anything is sent, as the empty cancel
  // record shows.
  const auto refused = connection.broker->cancel_order("DU111", "530/7/9002");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "config error: Order 530 of TWS client 7 — cancel it where it was placed");
  EXPECT_TRUE(received(tws::out::kCancelOrder).empty());
  EXPECT_TRUE(connection.broker->cancel_order("DU111", "530"));
  ASSERT_TRUE(server->wait_for(tws::out::kCancelOrder, 1, kWait));
  // Our cancel carries the plain order id 530, read as the request's field 2.
  EXPECT_EQ(received(tws::out::kCancelOrder).at(0).int_field(2), 530);

  // The ES row is a FUT contract and is refused for orders. The NVDA row is a stock and is not.
  EXPECT_EQ(connection.broker->row_order_refusal(orders->at(3)),
            "ES is a future here; orders go out as US stocks — nothing sent");
  EXPECT_EQ(connection.broker->row_order_refusal(orders->at(1)), std::nullopt);
  connection.broker->disconnect();
}

// Orders go out as US stocks: a row of a future or an option would trade
// the stock of its symbol, so the broker refuses such a row.
TEST_F(ReadsTest, RowsThatAreNotStocksAreRefused) {
  server->on(tws::out::kReqPositions, [](const Request&, Peer& peer) {
    const auto contract = [](std::int64_t con_id, const char* symbol, const char* type) {
      auto c = stock(con_id, symbol);
      c.sec_type = type;
      return c;
    };
    // One row each of FUT, OPT and STK. Only the stock row may be used to place an order.
    peer.send(write::position({"DU111", contract(551601503, "ES", "FUT"), 2, 5012.25}));
    peer.send(write::position({"DU111", contract(600001, "AAPL", "OPT"), 1, 3.5}));
    peer.send(write::position({"DU111", contract(265598, "AAPL", "STK"), 10, 150}));
    peer.send(write::position_end());
  });
  BrokerConnection connection = connect();
  auto positions = connection.broker->positions(ListDeadline::max());
  ASSERT_TRUE(positions);
  ASSERT_EQ(positions->size(), 3u);
  EXPECT_EQ(connection.broker->row_order_refusal(positions->at(0)),
            "ES is a future here; orders go out as US stocks — nothing sent");
  EXPECT_EQ(connection.broker->row_order_refusal(positions->at(1)),
            "AAPL is an option here; orders go out as US stocks — nothing sent");
  EXPECT_EQ(connection.broker->row_order_refusal(positions->at(2)), std::nullopt);
  connection.broker->disconnect();
}

TEST_F(ReadsTest, SummaryTakesTheAccountsNumbersLastOneWinning) {
  server->on(tws::out::kReqAccountSummary, [](const Request& r, Peer& peer) {
    // The request id is read from field 2 and echoed in every row and in the end, so the answer is
    // matched to the request.
    const auto id = r.int_field(2);
    const std::vector<std::array<const char*, 3>> rows = {
        {"DU111", "NetLiquidation", "1000"}, {"DU111", "NetLiquidation", "2000"},
        {"U222", "BuyingPower", "5"},        {"DU111", "AccountType", "INDIVIDUAL"},
        {"DU111", "UnrealizedPnL", "1e3"},   {"DU111", "UnrealizedPnL", "-1"},
        {"DU111", "TotalCashValue", " 7"},   {"DU111", "BuyingPower", "1,000"},
        {"DU111", "SettledCash", "9"}};
    // Only DU111's rows count. Later rows replace earlier ones: NetLiquidation ends at 2000 and
    // UnrealizedPnL at -1.
    for (const auto& [account, tag, value] : rows) {
      peer.send(write::account_summary({id, account, tag, value, "USD"}));
    }
    peer.send(write::account_summary_end(id));
  });
  BrokerConnection connection = connect();
  AccountMetrics expected;
  expected.openPl = -1;
  expected.netLiquidation = 2000;
  // The metrics equal exactly these two fields, so the U222 row, the text value, " 7", "1,000" and
  // SettledCash leave the others at their defaults.
  EXPECT_EQ(connection.state.metrics, expected);
  ASSERT_TRUE(server->wait_for(tws::out::kReqAccountSummary, 1, kWait));
  const auto request = received(tws::out::kReqAccountSummary).at(0);
  // The summary is requested for the "All" group, with the tag list from account_summary_tags().
  EXPECT_EQ(request.fields[3], "All");
  EXPECT_EQ(request.fields[4], account_summary_tags());
  connection.broker->disconnect();
}

TEST_F(ReadsTest, DisconnectTwiceAndTheOperationsThatStillWork) {
  BrokerConnection connection = connect();
  Broker& b = *connection.broker;
  ::testing::internal::CaptureStderr();
  // The second disconnect logs the shutdown flag again, then finds the client gone and does
  // nothing more.
  b.disconnect();
  b.disconnect();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ibkr] disconnect: setting shutdown flag\n"
            "[ibkr] disconnect: client dropped, subscriptions will unblock\n"
            "[ibkr] disconnect: setting shutdown flag\n"
            "[ibkr] disconnect: client already gone\n");
  EXPECT_TRUE(broker->shutdown_flag()->load());
  // The starter still holds its subscriptions; the session closes with it.
  { auto starter = std::move(connection.stream_starter); }
  EXPECT_TRUE(server->wait_for_disconnect(kWait));
  // Quote subscription, order history and account selection still report success after disconnect.
  // The lookups fail with the disconnected error.
  EXPECT_TRUE(b.subscribe_quotes({"AAPL"}));
  EXPECT_TRUE(b.request_order_history(0, 86'400'000));
  EXPECT_TRUE(b.set_account("DU9"));
  EXPECT_EQ(b.name(), "ibkr");
  EXPECT_EQ(b.search_symbols("A").error().display(), "config error: IBKR client disconnected");
  EXPECT_EQ(b.get_instrument("A").error().display(), "config error: IBKR client disconnected");
}

TEST_F(ReadsTest, AClientHeldElsewhereOutlivesDisconnect) {
  BrokerConnection connection = connect();
  // A second holder of the client keeps the session open through disconnect, until that holder
  // lets go.
  auto held = broker->client();
  ASSERT_TRUE(held);
  { auto starter = std::move(connection.stream_starter); }
  connection.broker->disconnect();
  // The session is still open for the holder.
  EXPECT_FALSE(fetch_open_orders(**held, "DU111", settings.timings).empty());
  // Resetting the last hold ends the session, and the fake sees the disconnect.
  held->reset();
  EXPECT_TRUE(server->wait_for_disconnect(kWait));
}

}  // namespace
}  // namespace quendrix::ibkr
