// The client against the fake TWS server over real sockets on 127.0.0.1.
#include "tws/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "fake_tws_server.h"
#include "process_health.h"
#include "scenarios.h"
#include "send_fault.h"
#include "tws/message_ids.h"
#include "tws/requests.h"
#include "tws_message_writer.h"

namespace quendrix::tws {
namespace {

using namespace std::chrono_literals;
using ::quendrix::testing::settles_within;
using testing::fake_tws::FakeTwsOptions;
using testing::fake_tws::FakeTwsServer;
using testing::fake_tws::Peer;
using testing::fake_tws::Request;
using testing::fake_tws::Voice;
namespace write = testing::fake_tws::write;

constexpr auto kWait = 5s;  // only ever waited out when a test fails

// Two-second bounds on every connect phase, so a broken handshake fails a test quickly instead of
// stalling the suite.
ConnectOptions quick() {
  ConnectOptions options;
  options.connect_timeout = 2s;
  options.handshake_timeout = 2s;
  options.next_valid_id_timeout = 2s;
  return options;
}

std::unique_ptr<FakeTwsServer> start_server(FakeTwsOptions options = {}) {
  auto server = FakeTwsServer::start(std::move(options));
  // The error text is added to the failure message when the fake server cannot start.
  EXPECT_TRUE(server.has_value()) << server.error().text();
  return std::move(*server);
}

// Returns nullptr on failure so that each caller's ASSERT_TRUE(client) stops the test. 2001 is
// only a default client id.
ClientHandle connect_to(const FakeTwsServer& server, std::int32_t client_id = 2001) {
  auto client = connect(server.address(), client_id, quick());
  EXPECT_TRUE(client.has_value()) << client.error().text();
  return client ? *client : nullptr;
}

ErrorNotice notice(std::int32_t id, std::int32_t code, std::string text) {
  // The fourth field of the notice is left empty.
  return ErrorNotice{id, code, std::move(text), ""};
}

OrderStatus status(std::int32_t id, std::string text) {
  OrderStatus s;
  s.order_id = id;
  s.status = std::move(text);
  return s;
}

template <class T>
std::vector<T> read_all(Stream<T>& stream, StreamEnd::Reason expected_end) {
  std::vector<T> items;
  while (true) {
    auto next = stream.next_for(kWait);
    if (!next) {
      EXPECT_EQ(next.error().reason, expected_end) << next.error().text;
      return items;
    }
    items.push_back(std::move(*next));
  }
}

TEST(ClientConnect, HandshakeNegotiatesTheVersionAndSeedsTheCounters) {
  FakeTwsOptions options;
  options.server_version = 168;
  // The nextValidId of 101 seeds the order counter, so the first two order ids are 101 and 102.
  options.next_valid_id = 101;
  auto server = start_server(options);
  auto client = connect_to(*server, 7);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->server_version(), 168);
  EXPECT_EQ(client->connection_time(), options.connection_time);
  EXPECT_EQ(client->next_order_id().value(), 101);
  EXPECT_EQ(client->next_order_id().value(), 102);
  const auto first_request = client->next_request_id().value();
  // The test requires only that request ids start above the order ids handed out so far and then
  // rise by one.
  EXPECT_GT(first_request, 102);
  EXPECT_EQ(client->next_request_id().value(), first_request + 1);
  const auto received = server->received();
  ASSERT_FALSE(received.empty());
  // The start request carries client id 7 in its third field and an empty last field.
  EXPECT_EQ(received[0].fields, (std::vector<std::string>{"71", "2", "7", ""}));
}

TEST(ClientConnect, FailuresCarryTheWordsTheAdapterLooksFor) {
  // A port nobody listens on: take a free one and close it again.
  std::string refused_address;
  {
    auto probe = start_server();
    // The probe server stops when the block ends, which leaves its address with no listener.
    refused_address = probe->address();
  }
  auto refused = connect(refused_address, 1, quick());
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().text().find("Connection refused"), std::string::npos)
      << refused.error().text();

  auto in_use = start_server();
  // This scenario rejects the client id. The error must mention both the reset and the code 326
  // that came with it.
  ASSERT_TRUE(testing::fake_tws::install_scenario(*in_use, "client-id-in-use"));
  auto rejected = connect(in_use->address(), 1, quick());
  ASSERT_FALSE(rejected.has_value());
  EXPECT_NE(rejected.error().text().find("connection reset"), std::string::npos);
  EXPECT_NE(rejected.error().text().find("326"), std::string::npos) << rejected.error().text();

  // In order: an empty string, no port, an empty port, no host, and a port that is not all digits.
  // Each must fail as a Connect error.
  for (const auto* bad : {"", "127.0.0.1", "127.0.0.1:", ":4002", "127.0.0.1:40x2"}) {
    auto invalid = connect(bad, 1, quick());
    ASSERT_FALSE(invalid.has_value()) << bad;
    EXPECT_EQ(invalid.error().kind, TwsErrorKind::Connect) << bad;
  }
}

TEST(ClientConnect, APeerThatClosesOrStaysSilentEndsTheConnectInTime) {
  auto silent = start_server();
  silent->on_start([](const Request&, Peer&) {});  // never sends nextValidId
  ConnectOptions options = quick();
  // Only the nextValidId wait is shortened, so finishing under 2s shows that this wait, not the 2s
  // ones, ended the connect.
  options.next_valid_id_timeout = 200ms;
  const auto started = std::chrono::steady_clock::now();
  auto timed_out = connect(silent->address(), 1, options);
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error().kind, TwsErrorKind::Handshake);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

  auto closing = start_server();
  // Closing right after the start request must read as a reset, as with the rejected client id
  // above.
  closing->on_start([](const Request&, Peer& peer) { peer.close(); });
  auto reset = connect(closing->address(), 1, quick());
  ASSERT_FALSE(reset.has_value());
  EXPECT_NE(reset.error().text().find("connection reset"), std::string::npos)
      << reset.error().text();
}

TEST(ClientConnect, ServerVersionOutsideTheOfferedRangeIsRefused) {
  FakeTwsOptions options;
  // A version of 99 is outside what the client offers, so the connect fails at the handshake.
  options.server_version = 99;
  auto server = start_server(options);
  auto client = connect(server->address(), 1, quick());
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().kind, TwsErrorKind::Handshake);
}

TEST(ClientRequests, ManagedAccountsCutAtCommas) {
  FakeTwsOptions options;
  // The trailing comma must not produce an empty account name.
  options.managed_accounts = "DU1,U2,";
  auto server = start_server(options);
  ASSERT_TRUE(testing::fake_tws::install_scenario(*server, "paper"));
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  const auto accounts = client->managed_accounts(kWait);
  ASSERT_TRUE(accounts.has_value()) << accounts.error().text();
  EXPECT_EQ(*accounts, (std::vector<std::string>{"DU1", "U2"}));

  auto silent = start_server();  // sends no accounts at all
  // This peer answers only with nextValidId. managed_accounts must then return an empty list after
  // 100ms, not an error.
  silent->on_start([](const Request&, Peer& peer) { peer.send(write::next_valid_id(1)); });
  auto quiet_client = connect_to(*silent);
  ASSERT_TRUE(quiet_client);
  const auto none = quiet_client->managed_accounts(100ms);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(ClientRequests, PositionsOfSeveralAccountsThenCancelOnDrop) {
  auto server = start_server();
  server->on(out::kReqPositions, [](const Request&, Peer& peer) {
    // DU1 comes twice: rows come back in arrival order and are not merged. The 2104 notice before
    // positionEnd neither ends the read nor shows up as a row.
    for (const auto* account : {"DU1", "DU2", "DU1"}) {
      PositionRow row;
      row.account = account;
      row.contract.symbol = "AAPL";
      row.position = 10;
      peer.send(write::position(row));
    }
    peer.send(write::error(peer.server_version(),
                           notice(-1, 2104, "Market data farm connection is OK:usfarm")));
    peer.send(write::position_end());
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  {
    auto stream = client->positions();
    ASSERT_TRUE(stream.has_value());
    const auto rows = read_all(*stream, StreamEnd::Reason::Finished);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].account, "DU2");
  }
  // Dropping the unfinished stream when the block ends must send cancelPositions.
  EXPECT_TRUE(server->wait_for(out::kCancelPositions, 1, kWait));
}

// A time check whose write failed with nothing sent is no answer to wait
// for: the next read settles on its own check, and so does every later one.
TEST(ClientRequests, APositionsReadWhoseTimeCheckWasNotWrittenLeavesLaterReadsWorking) {
  auto server = start_server();
  ASSERT_TRUE(testing::fake_tws::install_scenario(*server, "paper"));
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  // The read's error text; empty once it ended with positionEnd.
  const auto read_positions = [&] {
    // This overload takes a deadline instead of a wait length.
    auto stream = client->positions(std::chrono::steady_clock::now() + kWait);
    if (!stream) return stream.error().text();
    EXPECT_EQ(read_all(*stream, StreamEnd::Reason::Finished).size(), 2u);
    return std::string();
  };
  ASSERT_EQ(read_positions(), "");

  ::quendrix::testing::fail_next_send_of(request::current_time().value());
  EXPECT_EQ(read_positions(), "write to TWS failed: No buffer space available");
  // A failed write ends only that read, not the connection.
  ASSERT_TRUE(client->is_open());

  // Two more reads must both finish. If a read waited for the answer to the unsent check, these
  // would fail.
  EXPECT_EQ(read_positions(), "");
  EXPECT_EQ(read_positions(), "");
}

TEST(ClientRequests, Error322EndsTheSummaryAndTheCancelFollows) {
  auto server = start_server();
  server->on(out::kReqAccountSummary, [](const Request& r, Peer& peer) {
    // For account summary the request id sits in field 2.
    const auto id = r.int_field(2);
    peer.send(write::account_summary({id, "DU1", "NetLiquidation", "100", "USD"}));
    // The 2158 notice between the row and the 322 neither ends the stream nor shows up as an item.
    peer.send(write::error(peer.server_version(),
                           notice(-1, 2158, "Sec-def data farm connection is OK")));
    peer.send(write::error(peer.server_version(),
                           notice(id, 322, "Error processing request: duplicate")));
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  {
    auto stream = client->account_summary("All", "NetLiquidation");
    ASSERT_TRUE(stream.has_value());
    const auto first = stream->next_for(kWait);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->tag, "NetLiquidation");
    const auto end = stream->next_for(kWait);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().reason, StreamEnd::Reason::Failed);
    EXPECT_NE(end.error().text.find("322"), std::string::npos);
  }
  ASSERT_TRUE(server->wait_for(out::kCancelAccountSummary, 1, kWait));
  const auto received = server->received();
  // The cancel repeats the request id of the summary sent just before it.
  EXPECT_EQ(received.back().fields[2], received[received.size() - 2].fields[2]);  // same request id
}

TEST(ClientCancel, StatusesReachTheCancelStreamAndTheOrderUpdates) {
  auto server = start_server();
  server->on(out::kCancelOrder, [](const Request& r, Peer& peer) {
    const auto id = r.int_field(2);
    peer.send(
        write::order_status(peer.server_version(), status(id + 1, "Cancelled")));  // another order
    peer.send(write::order_status(peer.server_version(), status(id, "PreSubmitted")));
    peer.send(write::order_status(peer.server_version(), status(id, "Cancelled")));
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  auto updates = client->order_updates();
  ASSERT_TRUE(updates.has_value());
  auto replies = client->cancel_order(42, "");
  ASSERT_TRUE(replies.has_value());
  std::vector<std::string> seen;
  // Exactly two replies belong to order 42, in the order they were sent.
  for (int i = 0; i < 2; ++i) {
    auto reply = replies->next_for(kWait);
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(std::holds_alternative<OrderStatus>(*reply));
    seen.push_back(std::get<OrderStatus>(*reply).status);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"PreSubmitted", "Cancelled"}));
  // The order-update subscription got its own copies, the other order's too.
  int statuses = 0;
  // The order-update stream gets all three statuses, including the one for the other order.
  EXPECT_TRUE(settles_within(kWait,
                             [&] {
                               if (auto update = updates->poll())
                                 statuses += std::holds_alternative<OrderStatus>(*update);
                               return statuses == 3;
                             }))
      << statuses << " statuses";
  // The cancel carries order id 42 in its third field and an empty last field.
  EXPECT_EQ(server->received().back().fields, (std::vector<std::string>{"4", "1", "42", ""}));
}

TEST(ClientCancel, OnlyAnErrorOrNothingLeavesTheWaitToItsBound) {
  auto server = start_server();
  server->on(out::kCancelOrder, [](const Request& r, Peer& peer) {
    const auto id = r.int_field(2);
    if (id == 43) {
      peer.send(
          write::error(peer.server_version(),
                       notice(id, 10147, "OrderId 43 that needs to be cancelled is not found.")));
    }
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  // An order id of 43 makes the fake answer with error 10147 only.
  auto only_error = client->cancel_order(43, "");
  ASSERT_TRUE(only_error.has_value());
  const auto error = only_error->next_for(kWait);
  ASSERT_TRUE(error.has_value());
  ASSERT_TRUE(std::holds_alternative<ErrorNotice>(*error));
  EXPECT_EQ(std::get<ErrorNotice>(*error).code, 10147);
  // After the error the stream stays open; the next wait ends by timeout, not by an end of stream.
  EXPECT_TRUE(only_error->next_for(50ms).error().is_timeout());

  auto unanswered = client->cancel_order(44, "");
  ASSERT_TRUE(unanswered.has_value());
  // A cancel with no answer at all also waits out its bound rather than ending.
  EXPECT_TRUE(unanswered->next_for(50ms).error().is_timeout());
}

TEST(ClientSession, EndOfStreamWhileAReadWaitsEndsEverything) {
  auto server = start_server();
  // Asking for positions makes the fake hang up while the read waits.
  server->on(out::kReqPositions, [](const Request&, Peer& peer) { peer.close(); });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  auto updates = client->order_updates();
  auto pnl = client->pnl(client->next_request_id().value(), "DU1", "");
  ASSERT_TRUE(updates && pnl);
  auto positions = client->positions();
  ASSERT_TRUE(positions.has_value());
  const auto end = positions->next_for(kWait);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().reason, StreamEnd::Reason::Closed);
  // A P&L stream that was already open ends as Closed too, and the update subscription yields
  // nothing.
  EXPECT_EQ(pnl->next_for(kWait).error().reason, StreamEnd::Reason::Closed);
  EXPECT_FALSE(updates->poll().has_value());
  // Later requests fail at once instead of hanging.
  EXPECT_EQ(client->place_order(1, Contract{}, Order{}).error().kind, TwsErrorKind::Closed);
  auto late = client->account_summary("All", "NetLiquidation");
  EXPECT_FALSE(late.has_value());
  EXPECT_EQ(client->matching_symbols("AAPL").error().kind, TwsErrorKind::Closed);
}

TEST(ClientSession, DroppingTheLastHandleUnblocksAPnlWait) {
  auto server = start_server();
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  auto pnl = client->pnl(client->next_request_id().value(), "DU1", "");
  ASSERT_TRUE(pnl.has_value());
  // The waiter holds pnl by reference and blocks in next() with no bound.
  auto waiter = std::async(std::launch::async, [&] { return pnl->next(); });
  // Waiting for reqPnl makes sure the request reached the fake before the handle is dropped.
  ASSERT_TRUE(server->wait_for(out::kReqPnl, 1, kWait));
  // Dropping the only handle must wake the blocked next() with Closed and disconnect from the
  // fake.
  client.reset();
  ASSERT_EQ(waiter.wait_for(kWait), std::future_status::ready);
  const auto end = waiter.get();
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().reason, StreamEnd::Reason::Closed);
  EXPECT_TRUE(server->wait_for_disconnect(kWait));
}

TEST(ClientSession, PnlStreamKeepsItsUpdatesAndSendsCancelPnlWhenDropped) {
  auto server = start_server();
  server->on(out::kReqPnl, [](const Request& r, Peer& peer) {
    // For reqPnl the request id sits in field 1.
    const auto id = r.int_field(1);
    peer.send(
        write::error(peer.server_version(), notice(7, 201, "Order rejected")));  // an order's error
    peer.send(write::pnl(peer.server_version(), {id + 1, 99, 1, 1}));            // someone else's
    peer.send(write::pnl(peer.server_version(), {id, 12.5, -3, 4}));
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  const auto id = client->next_request_id().value();
  {
    auto pnl = client->pnl(id, "DU1", "");
    ASSERT_TRUE(pnl.has_value());
    const auto update = pnl->next_for(kWait);
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->daily_pnl, 12.5);
    EXPECT_EQ(update->realized_pnl, 4);
  }
  ASSERT_TRUE(server->wait_for(out::kCancelPnl, 1, kWait));
  // cancelPnl carries the stream's request id as its second field.
  EXPECT_EQ(server->received().back().fields, (std::vector<std::string>{"93", std::to_string(id)}));
}

// Notices about TWS's links (to IB's servers, its API port, its data farms)
// say nothing of a read in progress: the answers around them come whole.
TEST(ClientSession, ConnectionNoticesEndNoRead) {
  const struct {
    std::int32_t code;
    const char* text;
  } notices[] = {
      {1100, "Connectivity between IB and Trader Workstation has been lost."},
      {1101, "Connectivity between IB and Trader Workstation has been restored - data lost."},
      {1102, "Connectivity between IB and Trader Workstation has been restored - data maintained."},
      {1300, "TWS socket port has been reset and this connection is being dropped."},
      {2104, "Market data farm connection is OK:usfarm"},
  };
  for (const auto& n : notices) {
    SCOPED_TRACE(n.code);
    auto server = start_server();
    // Captured by value, so each handler keeps its own copy of this row's code and text.
    const auto link_notice = [n](Peer& peer) {
      peer.send(write::error(peer.server_version(), notice(-1, n.code, n.text)));
    };
    // In each handler the notice comes between answers or before one; each read must still collect
    // all of its items.
    server->on(out::kReqPositions, [link_notice](const Request&, Peer& peer) {
      peer.send(write::position({"DU1", Contract{}, 1, 1}));
      link_notice(peer);
      peer.send(write::position({"DU1", Contract{}, 2, 1}));
      peer.send(write::position_end());
    });
    server->on(out::kReqAllOpenOrders, [link_notice](const Request&, Peer& peer) {
      peer.send(write::order_status(peer.server_version(), status(7, "Submitted")));
      link_notice(peer);
      peer.send(write::order_status(peer.server_version(), status(8, "Submitted")));
      peer.send(write::open_order_end());
    });
    server->on(out::kReqPnl, [link_notice](const Request& r, Peer& peer) {
      link_notice(peer);
      peer.send(write::pnl(peer.server_version(), {r.int_field(1), 1, 2, 3}));
    });
    auto client = connect_to(*server);
    ASSERT_TRUE(client);
    auto positions = client->positions();
    ASSERT_TRUE(positions);
    EXPECT_EQ(read_all(*positions, StreamEnd::Reason::Finished).size(), 2u);
    auto orders = client->all_open_orders();
    ASSERT_TRUE(orders);
    EXPECT_EQ(read_all(*orders, StreamEnd::Reason::Finished).size(), 2u);
    auto pnl = client->pnl(client->next_request_id().value(), "DU1", "");
    ASSERT_TRUE(pnl);
    // The P&L stream must still get its update after the notice that came before it.
    EXPECT_TRUE(pnl->next_for(kWait).has_value());
  }
}

// Until its gate opens, the order subscription keeps the link notices that
// come amid a read's answers and none of the answers; then every order message.
TEST(ClientSession, AGatedOrderSubscriptionTakesOnlyLinkNoticesUntilOpened) {
  auto server = start_server();
  server->on(out::kReqAllOpenOrders, [](const Request&, Peer& peer) {
    peer.send(write::order_status(peer.server_version(), status(7, "Submitted")));
    peer.send(write::error(peer.server_version(), notice(-1, 1100, "Connectivity lost.")));
    peer.send(write::order_status(peer.server_version(), status(8, "Submitted")));
    peer.send(write::open_order_end());
  });
  server->on(out::kCancelOrder, [](const Request& r, Peer& peer) {
    peer.send(write::order_status(peer.server_version(), status(r.int_field(2), "Cancelled")));
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  // The subscription shares this flag; while it is false, order messages are held back.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  auto updates = client->order_updates(gate);
  ASSERT_TRUE(updates);
  auto orders = client->all_open_orders();
  ASSERT_TRUE(orders);
  EXPECT_EQ(read_all(*orders, StreamEnd::Reason::Finished).size(), 2u);
  // The gate opens only after the read has finished, so statuses 7 and 8 came while it was still
  // shut.
  gate->store(true);
  ASSERT_TRUE(client->cancel_order(42, ""));
  std::vector<std::string> seen;
  EXPECT_TRUE(settles_within(kWait, [&] {
    while (auto update = updates->poll()) {
      if (const auto* n = std::get_if<ErrorNotice>(&*update))
        seen.push_back(std::to_string(n->code));
      if (const auto* s = std::get_if<OrderStatus>(&*update)) {
        seen.push_back(std::to_string(s->order_id) + " " + s->status);
      }
    }
    return !seen.empty() && seen.back() == "42 Cancelled";
  }));
  // Only the 1100 notice from the closed-gate phase is kept, followed by the cancel status sent
  // after the gate opened.
  EXPECT_EQ(seen, (std::vector<std::string>{"1100", "42 Cancelled"}));
}

// A session with these link checks whose P&L stream waits, with the fake
// speaking in `voice` from then on.
struct WatchedSession {
  // Declared first, so the server exists before the constructor connects to it.
  std::unique_ptr<FakeTwsServer> server = start_server();
  ClientHandle client;
  std::optional<Stream<PnlUpdate>> pnl;

  WatchedSession(std::chrono::milliseconds quiet_spell, std::chrono::milliseconds answer_wait,
                 Voice voice) {
    ConnectOptions options = quick();
    // quiet_spell and answer_wait are the link-check timings under test.
    options.quiet_spell = quiet_spell;
    options.answer_wait = answer_wait;
    auto connected = connect(server->address(), 1, options);
    EXPECT_TRUE(connected) << connected.error().text();
    if (!connected) return;
    client = *connected;
    if (auto stream = client->pnl(client->next_request_id().value(), "DU1", ""))
      pnl = std::move(*stream);
    // The fake changes voice only after the P&L request is made, so connecting and subscribing run
    // normally.
    server->set_voice(voice);
  }
};

// A TWS that stops writing while its socket stays up (a half-open link) is
// asked for its time once the link has been quiet; when nothing comes back,
// the session ends as if TWS had closed it, and TWS is hung up on.
TEST(ClientSession, ALinkSilentPastATimeCheckEndsTheSession) {
  // A 200ms quiet spell, then a 300ms wait for the time check's answer, which never comes.
  WatchedSession session(200ms, 300ms, Voice::Mute);
  ASSERT_TRUE(session.pnl);
  const auto end = session.pnl->next_for(kWait);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().reason, StreamEnd::Reason::Closed);
  EXPECT_NE(end.error().text.find("not even the answer to a time check"), std::string::npos)
      << end.error().text;
  EXPECT_FALSE(session.client->is_open());
  // No wait is needed: the time-check request must already be on record by the time the session
  // ended.
  EXPECT_TRUE(session.server->wait_for(out::kReqCurrentTime, 1, 0ms)) << "ended without asking";
  EXPECT_TRUE(session.server->wait_for_disconnect(kWait));
}

// A TWS that sends nothing unasked but answers each time check stays
// connected over many quiet spells and past the answer wait.
TEST(ClientSession, AQuietLinkThatAnswersTimeChecksStaysOpen) {
  // The 100ms quiet spells are far shorter than the 1s answer wait, so twelve answered checks
  // carry the session past that wait.
  WatchedSession session(100ms, 1s, Voice::TimeChecksOnly);
  ASSERT_TRUE(session.pnl);
  const auto started = std::chrono::steady_clock::now();
  // The bound is four times kWait, leaving plenty of room for twelve spells of 100ms.
  ASSERT_TRUE(session.server->wait_for(out::kReqCurrentTime, 12, 4 * kWait));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_TRUE(session.client->is_open());
  EXPECT_FALSE(session.pnl->ended());
}

TEST(ClientSession, ServerVersionGatesAreCheckedBeforeSending) {
  FakeTwsOptions options;
  // At version 126 the client refuses the P&L request before sending it; the fake sees no reqPnl
  // within 50ms.
  options.server_version = 126;
  auto server = start_server(options);
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->pnl(client->next_request_id().value(), "DU1", "").error().kind,
            TwsErrorKind::ServerVersion);
  EXPECT_FALSE(server->wait_for(out::kReqPnl, 1, 50ms));
}

TEST(ClientScenario, PaperSessionAnswersEveryRequestTheAdapterMakes) {
  auto server = start_server();
  ASSERT_TRUE(testing::fake_tws::install_scenario(*server, "paper"));
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  auto updates = client->order_updates();
  ASSERT_TRUE(updates.has_value());

  auto orders = client->all_open_orders();
  ASSERT_TRUE(orders.has_value());
  const auto replies = read_all(*orders, StreamEnd::Reason::Finished);
  ASSERT_EQ(replies.size(), 2u);
  // The first item of the paper scenario's open orders is an open order for account DU1234567.
  EXPECT_EQ(std::get<OpenOrder>(replies[0]).order.account, "DU1234567");

  Contract stock;
  stock.symbol = "MSFT";
  stock.sec_type = "STK";
  stock.exchange = "SMART";
  stock.currency = "USD";
  Order order;
  order.action = "SELL";
  order.total_quantity = 3;
  order.order_type = "LMT";
  order.lmt_price = 401.5;
  order.tif = "GTC";
  order.account = "DU1234567";
  // place_new_order chooses the order id itself and returns it.
  const auto order_id = client->place_new_order(stock, order).value();
  std::optional<OpenOrder> echoed;
  // Poll until an open-order echo for this order id turns up among the other updates.
  ASSERT_TRUE(settles_within(kWait, [&] {
    auto update = updates->poll();
    if (update && std::holds_alternative<Boxed<OpenOrder>>(*update) &&
        std::get<Boxed<OpenOrder>>(*update)->order_id == order_id) {
      echoed = *std::get<Boxed<OpenOrder>>(*update);
    }
    return echoed.has_value();
  }));
  EXPECT_EQ(echoed->order_id, order_id);
  EXPECT_EQ(echoed->contract.symbol, "MSFT");
  EXPECT_EQ(echoed->order.total_quantity, 3);
  EXPECT_EQ(echoed->order.lmt_price, 401.5);

  const auto symbols = client->matching_symbols("AAP");
  ASSERT_TRUE(symbols.has_value());
  ASSERT_EQ(symbols->size(), 1u);
  EXPECT_EQ((*symbols)[0].contract.description, "APPLE INC");
  const auto details = client->contract_details(stock);
  ASSERT_TRUE(details.has_value());
  ASSERT_EQ(details->size(), 1u);
  // The paper scenario's contract details carry two trading-hours entries.
  EXPECT_EQ((*details)[0].trading_hours.size(), 2u);
}

TEST(ClientScenario, LookupErrorsComeBackAsErrors) {
  auto server = start_server();
  server->on(out::kReqMatchingSymbols, [](const Request& r, Peer& peer) {
    // For matching symbols the request id sits in field 1, and for contract details in field 2.
    peer.send(write::error(peer.server_version(), notice(r.int_field(1), 162, "no data")));
  });
  server->on(out::kReqContractDetails, [](const Request& r, Peer& peer) {
    peer.send(
        write::error(peer.server_version(), notice(r.int_field(2), 200, "No security definition")));
  });
  auto client = connect_to(*server);
  ASSERT_TRUE(client);
  const auto symbols = client->matching_symbols("ZZZZ");
  ASSERT_FALSE(symbols.has_value());
  // A server error with a code comes back in the form TWS error <code>: <message>.
  EXPECT_EQ(symbols.error().text(), "TWS error 162: no data");
  const auto details = client->contract_details(Contract{});
  ASSERT_FALSE(details.has_value());
  EXPECT_EQ(details.error().text(), "TWS error 200: No security definition");
}

}  // namespace
}  // namespace quendrix::tws
