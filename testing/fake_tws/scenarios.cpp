/*
 * Builds the named scenarios that fake-tws and tests install on a FakeTwsServer. Most installers
 * start from install_session's paper answers, then register their own handlers for the message ids
 * they change, or replace the startApi reply with on_start. Handlers capture a copy of the
 * server's options, so answers use the configured account list. Several use the Peer's server
 * version to shift request fields or shape replies. install_scenario maps a name to its installer
 * and returns false for names it does not know. scenario_names supplies the list that the usage
 * text prints.
 */
#include "scenarios.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "account_scenarios.h"
#include "positions_reorder.h"
#include "tws/message_ids.h"
#include "tws/wire_format.h"
#include "tws_message_writer.h"
#include "tws_order_builders.h"

namespace quendrix::testing::fake_tws {

namespace {

// Text before the first comma. With no comma, find returns npos and substr keeps the whole list:
// "DU1,DU2" gives "DU1", "DU1" stays "DU1".
std::string first_account(const FakeTwsOptions& options) {
  return options.managed_accounts.substr(0, options.managed_accounts.find(','));
}

// Two fixed stock rows with quantities 100 and -50, then the end marker that closes the answer.
void answer_positions(const FakeTwsOptions& options, Peer& peer) {
  const auto account = first_account(options);
  peer.send(write::position({account, stock(265598, "AAPL"), 100, 150.25}));
  peer.send(write::position({account, stock(272093, "MSFT"), -50, 310.5}));
  peer.send(write::position_end());
}

void answer_summary(const FakeTwsOptions& options, const Request& request, Peer& peer) {
  // Field 2 carries the summary's request id, counting the message id as field 0. int_field yields
  // 0 when it is missing. Every row and the end marker repeat this id, so the client can match
  // them to its request.
  const auto id = request.int_field(2);
  const auto account = first_account(options);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"AccountType", "INDIVIDUAL"},    {"NetLiquidation", "100000.00"},
      {"TotalCashValue", "50000.00"},   {"BuyingPower", "200000.00"},
      {"EquityWithLoanValue", "99500"}, {"InitMarginReq", "12000.5"},
      {"MaintMarginReq", "9000.25"},    {"AvailableFunds", "87500"},
      {"UnrealizedPnL", "120.5"},       {"RealizedPnL", "10"}};
  for (const auto& [tag, value] : rows) {
    peer.send(write::account_summary({id, account, tag, value, "USD"}));
  }
  peer.send(write::account_summary_end(id));
}

// Order 7, BUY 10 AAPL LMT 145 DAY, PreSubmitted. working_order and the connection-notices
// scenario use it as a template and overwrite the fields they change.
tws::OpenOrder resting_order(const FakeTwsOptions& options) {
  return open_order_of({.id = 7,
                        .contract = stock(265598, "AAPL"),
                        .action = "BUY",
                        .quantity = 10,
                        .type = "LMT",
                        .limit = 145.0,
                        .tif = "DAY",
                        .account = first_account(options),
                        .status = "PreSubmitted"});
}

// Only the id, status and the two quantities are set; every other OrderStatus field keeps its
// default.
tws::OrderStatus status_of(std::int32_t id, std::string status, double filled, double remaining) {
  tws::OrderStatus s;
  s.order_id = id;
  s.status = std::move(status);
  s.filled = filled;
  s.remaining = remaining;
  return s;
}

void answer_open_orders(const FakeTwsOptions& options, Peer& peer) {
  const int sv = peer.server_version();
  // placed_by attributes the order to the connected client's id, which is 0 before startApi. The
  // status that follows reports filled 0 and remaining 10, the order's full quantity.
  peer.send(write::open_order(sv, placed_by(peer.client_id(), resting_order(options))));
  peer.send(write::order_status(sv, status_of(7, "PreSubmitted", 0, 10)));
  peer.send(write::open_order_end());
}

// The resting order, then a working market order for which TWS reports a
// limit price of 0.
void answer_open_orders_with_market(const FakeTwsOptions& options, Peer& peer) {
  // Order 7 goes out without placed_by here, and only order 8 gets an orderStatus.
  const int sv = peer.server_version();
  peer.send(write::open_order(sv, resting_order(options)));
  peer.send(write::open_order(sv, open_order_of({.id = 8,
                                                 .contract = stock(4815747, "NVDA"),
                                                 .action = "SELL",
                                                 .quantity = 3,
                                                 .type = "MKT",
                                                 .limit = 0.0,
                                                 .tif = "DAY",
                                                 .account = first_account(options),
                                                 .status = "Submitted"})));
  peer.send(write::order_status(sv, status_of(8, "Submitted", 0, 3)));
  peer.send(write::open_order_end());
}

void answer_pnl(const Request& r, Peer& peer) {
  peer.send(write::pnl(peer.server_version(), {r.int_field(1), 12.5, 120.5, 10.0}));
}

// The order a placeOrder request carries, as TWS would confirm it.
tws::OpenOrder placed_order(const Request& r, int sv) {
  // Below server version 145, placeOrder carries a message-version field after the message id,
  // which shifts every later field by one. At version 176 the order id is field 1 and the symbol
  // field 3; at 140 they are fields 2 and 4.
  const std::size_t base = sv < 145 ? 1 : 0;  // the message version before 145
  const auto field = [&](std::size_t i) {
    // Indexes past the end read as empty text, so a short request yields defaults rather than
    // reading out of range.
    return i < r.fields.size() ? r.fields[i] : std::string();
  };
  const auto price = [&](std::size_t i) -> std::optional<double> {
    // An empty field is an unset price and becomes nullopt; atof turns other text that is not a
    // number into 0.
    if (field(i).empty()) return std::nullopt;  // unset
    return std::atof(field(i).c_str());
  };
  // Only the symbol comes from the request. The contract id stays 265598 for any symbol, and
  // action, quantity, type, limit, tif and account come from fields 16 to 23, shifted by base.
  return open_order_of({.id = r.int_field(1 + base),
                        .contract = stock(265598, field(3 + base)),
                        .action = field(16 + base),
                        .quantity = std::atof(field(17 + base).c_str()),
                        .type = field(18 + base),
                        .limit = price(19 + base),
                        .tif = field(21 + base),
                        .account = field(23 + base),
                        .status = "Submitted"});
}

// Echoes a placed order back as TWS does: openOrder, then orderStatus.
void answer_place_order(const Request& r, Peer& peer) {
  const int sv = peer.server_version();
  const tws::OpenOrder o = placed_order(r, sv);
  peer.send(write::open_order(sv, placed_by(peer.client_id(), o)));
  // The status echoes the order's id as Submitted, with nothing filled and the full total quantity
  // remaining.
  peer.send(write::order_status(sv, status_of(o.order_id, "Submitted", 0, o.order.total_quantity)));
}

// Whatever the pattern, the answer is one AAPL description, tagged with the request id from field
// 1.
void answer_symbols(const Request& r, Peer& peer) {
  tws::ContractDescription d;
  d.contract = stock(265598, "AAPL");
  d.contract.description = "APPLE INC";
  d.derivative_sec_types = {"OPT", "WAR"};
  peer.send(write::symbol_samples(peer.server_version(), r.int_field(1), {d}));
}

void answer_details(const Request& r, Peer& peer) {
  const auto id = r.int_field(2);
  tws::ContractDetails d;
  // Field 4 supplies the symbol when the request has it and AAPL otherwise; the contract id is
  // fixed either way. The details and the end marker share the request id from field 2.
  d.contract = stock(265598, r.fields.size() > 4 ? r.fields[4] : "AAPL");
  d.market_name = "NMS";
  d.min_tick = 0.01;
  d.long_name = "APPLE INC";
  d.time_zone_id = "US/Eastern";
  d.trading_hours = {"20261215:0400-20261215:2000", "20261216:0400-20261216:2000"};
  peer.send(write::contract_details(peer.server_version(), id, d));
  peer.send(write::contract_details_end(id));
}

// The paper session. reqCurrentTime is not registered here because the server answers it by
// default. Each handler replies at once on the session's reading thread.
void install_session(FakeTwsServer& server) {
  const FakeTwsOptions options = server.options();
  server.on(tws::out::kReqManagedAccts, [options](const Request&, Peer& peer) {
    peer.send(write::managed_accounts(options.managed_accounts));
  });
  server.on(tws::out::kReqPositions,
            [options](const Request&, Peer& peer) { answer_positions(options, peer); });
  server.on(tws::out::kReqAccountSummary,
            [options](const Request& r, Peer& peer) { answer_summary(options, r, peer); });
  server.on(tws::out::kReqAllOpenOrders,
            [options](const Request&, Peer& peer) { answer_open_orders(options, peer); });
  server.on(tws::out::kReqPnl, answer_pnl);
  server.on(tws::out::kPlaceOrder, answer_place_order);
  // The cancel's order id sits in field 2. It is reported Cancelled with 0 filled and 0 remaining.
  server.on(tws::out::kCancelOrder, [](const Request& r, Peer& peer) {
    peer.send(
        write::order_status(peer.server_version(), status_of(r.int_field(2), "Cancelled", 0, 0)));
  });
  server.on(tws::out::kReqMatchingSymbols, answer_symbols);
  server.on(tws::out::kReqContractDetails, answer_details);
}

// Resting limit order number `i` of a large book, on a few symbols.
tws::OpenOrder working_order(const FakeTwsOptions& options, int i) {
  // Order i gets id 1000 + i. i % 5 picks both the symbol and the contract id 265598 + i % 5; even
  // i are BUY and odd i SELL; the limit is 100 + i % 97. For i = 7 that gives 1007, NVDA 265600,
  // SELL, 107.
  const char* symbols[] = {"AAPL", "MSFT", "NVDA", "AMZN", "TSLA"};
  tws::OpenOrder o = resting_order(options);
  o.order_id = 1000 + i;
  // The id is set on the OpenOrder and on its order, so both agree.
  o.order.order_id = o.order_id;
  o.contract = stock(265598 + i % 5, symbols[i % 5]);
  o.order.action = i % 2 ? "SELL" : "BUY";
  o.order.lmt_price = 100.0 + i % 97;
  o.state.status = "Submitted";
  return o;
}

// A book of `count` resting limit orders, each with its status.
void answer_many_open_orders(const FakeTwsOptions& options, Peer& peer, int count) {
  const int sv = peer.server_version();
  for (int i = 0; i < count; ++i) {
    const tws::OpenOrder o = working_order(options, i);
    peer.send(write::open_order(sv, placed_by(peer.client_id(), o)));
    // Each status leaves all 10 shares of the template's quantity remaining.
    peer.send(write::order_status(sv, status_of(o.order_id, "Submitted", 0, 10)));
  }
  peer.send(write::open_order_end());
}

// The working book announced again, as TWS does when orders change, then
// status updates as fast as the socket takes them: each order in turn, part
// filled a little more each round; the last update fills the first order.
void flood_statuses(const FakeTwsOptions& options, Peer& peer, int count) {
  const int sv = peer.server_version();
  // The book is re-announced with kWorkingOrders orders, whatever count is, so status ids 1000 + i
  // % kWorkingOrders always name an announced order.
  for (int i = 0; i < kWorkingOrders; ++i)
    peer.send(write::open_order(sv, placed_by(peer.client_id(), working_order(options, i))));
  for (int i = 0; i < count - 1; ++i) {
    // Integer division gives the round number: the first kWorkingOrders statuses are filled 0, the
    // next filled 1, wrapping back to 0 after 9. remaining keeps filled plus remaining at 10.
    const double filled = (i / kWorkingOrders) % 10;
    peer.send(write::order_status(
        sv, status_of(1000 + i % kWorkingOrders, "Submitted", filled, 10 - filled)));
  }
  // With this last Filled, count statuses go out in all. When count is 0 or less the loop sends
  // nothing, and only this one is sent.
  peer.send(write::order_status(sv, status_of(1000, "Filled", 10, 0)));
}

// A storm over a book of `orders` resting orders: the book announced again,
// then `rounds` rounds of a status for each order, the last round filling
// every order, the first order last.
void storm_statuses(const FakeTwsOptions& options, Peer& peer, int orders, int rounds) {
  const int sv = peer.server_version();
  for (int i = 0; i < orders; ++i)
    peer.send(write::open_order(sv, placed_by(peer.client_id(), working_order(options, i))));
  // rounds - 1 rounds of Submitted statuses, the fill growing by one per round and wrapping after
  // 9. The rounds stop once the connection closes, but the re-announcement and the final Filled
  // loop are not guarded.
  for (int round = 0; round + 1 < rounds && !peer.closed(); ++round) {
    const double filled = round % 10;
    for (int i = 0; i < orders; ++i) {
      peer.send(write::order_status(sv, status_of(1000 + i, "Submitted", filled, 10 - filled)));
    }
  }
  // Counting down fills order 1000 last.
  for (int i = orders - 1; i >= 0; --i) {
    peer.send(write::order_status(sv, status_of(1000 + i, "Filled", 10, 0)));
  }
}

// `count` rows of distinct positions from row `first` on.
void send_positions(const FakeTwsOptions& options, Peer& peer, int first, int count) {
  const auto account = first_account(options);
  // Row i gets contract id 100000 + i and symbol "P<i>", so every row is distinct, with 1 + i % 50
  // and 10 + i % 89 as its numbers. Row 123 is P123, 24, 44. The loop stops early once the
  // connection is closed.
  for (int i = first; i < first + count && !peer.closed(); ++i) {
    peer.send(write::position({account, stock(100'000 + i, fmt::format("P{}", i)),
                               static_cast<double>(1 + i % 50), 10.0 + i % 89}));
  }
}

void answer_many_positions(const FakeTwsOptions& options, Peer& peer, int count) {
  send_positions(options, peer, 0, count);
  // The end marker is sent even when send_positions stopped early.
  peer.send(write::position_end());
}

// The first positions answer whole; each later one cut by a silence after
// `before` rows. The fake reads nothing meanwhile, as a stalled TWS.
void install_cut_positions(FakeTwsServer& server, int before) {
  install_session(server);
  const FakeTwsOptions options = server.options();
  // The counter lives in the stored handler, so it counts answers over the server's lifetime,
  // across clients served one after another. It is not atomic; only the reading thread running
  // this handler touches it.
  server.on(tws::out::kReqPositions,
            [options, before, answers = std::make_shared<int>(0)](const Request&, Peer& peer) {
              // The first answer is whole. Later ones send before rows, then hold the reading
              // thread for kCutSilence so no requests are read, then the remaining kCutRows -
              // before rows. With before 0, as in positions-silent, the silence comes before any
              // row.
              if (++*answers > 1) {
                send_positions(options, peer, 0, before);
                std::this_thread::sleep_for(kCutSilence);
                send_positions(options, peer, before, kCutRows - before);
              } else {
                send_positions(options, peer, 0, kCutRows);
              }
              peer.send(write::position_end());
            });
}

// TWS's answer to a request it refuses in read-only mode.
std::string refusal(const Peer& peer, std::int32_t id) {
  // Code 321 with TWS's read-only text and an empty advanced-reject field; id -1 marks a refusal
  // not tied to a request id.
  return write::error(peer.server_version(),
                      {id, 321,
                       "Error validating request.-'bW' : cause - The API interface is currently "
                       "in Read-Only mode.",
                       ""});
}

void install_error_answers(FakeTwsServer& server) {
  // Unlike the paper session, only reqManagedAccts gets a real answer; every request listed below
  // is refused.
  const FakeTwsOptions options = server.options();
  server.on(tws::out::kReqManagedAccts, [options](const Request&, Peer& peer) {
    peer.send(write::managed_accounts(options.managed_accounts));
  });
  // The field holding each request's id; -1 for requests that carry none.
  const std::pair<int, int> requests[] = {
      {tws::out::kReqPositions, -1},      {tws::out::kReqAllOpenOrders, -1},

      {tws::out::kReqAccountSummary, 2},  {tws::out::kReqPnl, 1},
      {tws::out::kPlaceOrder, 1},         {tws::out::kCancelOrder, 2},
      {tws::out::kReqMatchingSymbols, 1}, {tws::out::kReqContractDetails, 2},
      {tws::out::kCancelPositions, -1}};
  for (const auto& [message_id, id_field] : requests) {
    // The id field index is captured by value for each handler. A request with no id field is
    // refused under -1.
    server.on(message_id, [id_field](const Request& r, Peer& peer) {
      peer.send(refusal(peer, id_field < 0 ? -1 : r.int_field(static_cast<std::size_t>(id_field))));
    });
  }
}

// The paper session with the open-orders answer replaced by a book of count working orders; the
// default count is kWorkingOrders.
void install_working_orders(FakeTwsServer& server, int count = kWorkingOrders) {
  install_session(server);
  const FakeTwsOptions options = server.options();
  server.on(tws::out::kReqAllOpenOrders, [options, count](const Request&, Peer& peer) {
    answer_many_open_orders(options, peer, count);
  });
}

// Refuses a placed order as TWS does when it will not take it: an error
// notice for the order id in place of any openOrder.
void refuse_place_order(const Request& r, Peer& peer) {
  const int sv = peer.server_version();
  // Same field shift as placed_order: the order id is field 1 from version 145 on and field 2
  // before. No openOrder or orderStatus follows the error 201.
  const std::size_t base = sv < 145 ? 1 : 0;  // the message version before 145
  peer.send(write::error(sv, {r.int_field(1 + base), 201, kRejectionReason, ""}));
}

std::string session_notice(const Peer& peer, std::int32_t code, const char* text) {
  // Id -1 marks a notice about the session rather than any request.
  return write::error(peer.server_version(), {-1, code, text, ""});
}

// The paper answers with TWS's notices about its links in the middle of the
// connect's positions and open-orders answers, and of every later one.
void install_connection_notices(FakeTwsServer& server) {
  install_session(server);
  const FakeTwsOptions options = server.options();
  // Notices 1102 and 2104 arrive between the two position rows, so the client must read on through
  // them to the end marker.
  server.on(tws::out::kReqPositions, [options](const Request&, Peer& peer) {
    const auto account = first_account(options);
    peer.send(write::position({account, stock(265598, "AAPL"), 100, 150.25}));
    peer.send(session_notice(peer, 1102, kRestoredDataMaintained));
    peer.send(session_notice(peer, 2104, "Market data farm connection is OK:usfarm"));
    peer.send(write::position({account, stock(272093, "MSFT"), -50, 310.5}));
    peer.send(write::position_end());
  });
  server.on(tws::out::kReqAllOpenOrders, [options](const Request&, Peer& peer) {
    const int sv = peer.server_version();
    // Second order: a copy of the resting order turned into id 8, SELL MSFT at limit 320. Notices
    // 1101 and 2106 sit between the two openOrders, and this answer sends no orderStatus.
    tws::OpenOrder second = resting_order(options);
    second.order_id = 8;
    second.order.order_id = 8;
    second.contract = stock(272093, "MSFT");
    second.order.action = "SELL";
    second.order.lmt_price = 320.0;
    peer.send(write::open_order(sv, placed_by(peer.client_id(), resting_order(options))));
    peer.send(session_notice(peer, 1101, kRestoredDataLost));
    peer.send(session_notice(peer, 2106, "HMDS data farm connection is OK:ushmds"));
    peer.send(write::open_order(sv, placed_by(peer.client_id(), second)));
    peer.send(write::open_order_end());
  });
}

// The paper session refusing reqPositions for the session (id -1), as TWS
// does in read-only mode.
void install_refused_positions(FakeTwsServer& server) {
  install_session(server);
  // Every positions request gets the read-only refusal under id -1 in place of any rows.
  server.on(tws::out::kReqPositions,
            [](const Request&, Peer& peer) { peer.send(refusal(peer, -1)); });
}

// A notice as TWS writes some order warnings, over several lines: the
// fixture writer refuses control characters, so its fields are laid by hand.
std::string multi_line_notice(const Peer& peer, std::int32_t id, std::int32_t code,
                              const char* text) {
  // Fields are the error message id, version "2", the id, the code and the raw text; tws::frame
  // then adds the length prefix the writer would add.
  std::vector<std::string> fields = {std::to_string(tws::in::kError), "2", std::to_string(id),
                                     std::to_string(code), text};
  // From server version 166, the error message carries a trailing advanced-reject field, sent
  // empty here.
  if (peer.server_version() >= 166) fields.emplace_back();  // no advanced reject
  return tws::frame(write::fields(fields));
}

// placeOrder by symbol: kWarnedSymbol gets a warning of several lines and
// then works; kCheckedSymbol is cancelled by TWS's price check before any
// openOrder; every other symbol is echoed as the paper session does.
void answer_order_with_notices(const Request& r, Peer& peer) {
  const int sv = peer.server_version();
  const tws::OpenOrder o = placed_order(r, sv);
  // The warned symbol gets its notice and then falls through to the normal echo. The checked
  // symbol gets error 202 and a Cancelled status with the full quantity remaining, and the return
  // skips the openOrder.
  if (o.contract.symbol == kWarnedSymbol) {
    peer.send(multi_line_notice(peer, o.order_id, 399, kOrderWarning));
  } else if (o.contract.symbol == kCheckedSymbol) {
    peer.send(write::error(sv, {o.order_id, 202, kPriceCheckCancel, ""}));
    peer.send(
        write::order_status(sv, status_of(o.order_id, "Cancelled", 0, o.order.total_quantity)));
    return;
  }
  answer_place_order(r, peer);
}

// The paper session, except that every placeOrder is refused by refuse_place_order.
void install_rejecting_orders(FakeTwsServer& server) {
  install_session(server);
  server.on(tws::out::kPlaceOrder, refuse_place_order);
}

// The paper session whose notices carry terminal controls and line breaks:
// a refused P&L subscription and refused orders.
void install_terminal_controls(FakeTwsServer& server) {
  install_session(server);
  server.on(tws::out::kReqPnl, [](const Request& r, Peer& peer) {
    // error_with_raw_text carries the text as given, so kTerminalControls and the line breaks
    // reach the client. The P&L request id comes from field 1.
    peer.send(write::error_with_raw_text(
        peer.server_version(),
        {r.int_field(1), 321, fmt::format("Invalid account{}\nsecond line", kTerminalControls),
         ""}));
  });
  server.on(tws::out::kPlaceOrder, [](const Request& r, Peer& peer) {
    const int sv = peer.server_version();
    // Same version shift for the placeOrder order id as placed_order uses.
    const std::size_t base = sv < 145 ? 1 : 0;  // the message version before 145
    peer.send(write::error_with_raw_text(
        sv, {r.int_field(1 + base), 201,
             fmt::format("Order rejected{}\r\nreason: no funds", kTerminalControls), ""}));
  });
}

// The paper session with nextValidId 0: every order the client tries to
// place fails before it is sent.
void install_unusable_order_ids(FakeTwsServer& server) {
  install_session(server);
  const FakeTwsOptions options = server.options();
  // The start-up reply replaces the default: nextValidId 0, then the managed accounts.
  server.on_start([options](const Request&, Peer& peer) {
    peer.send(write::next_valid_id(0));
    peer.send(write::managed_accounts(options.managed_accounts));
  });
}

// The paper session until the connect's last request (reqPnL) is answered;
// from then on the connection says only what `voice` allows.
void install_hushed_after_connect(FakeTwsServer& server, Voice voice) {
  install_session(server);
  server.on(tws::out::kReqPnl, [voice](const Request& r, Peer& peer) {
    // The P&L answer goes out before the voice changes, so the connect completes; only what
    // follows is hushed.
    answer_pnl(r, peer);
    peer.set_voice(voice);
  });
}

// Orders of two TWS clients under one order id, and a future beside a stock:
// the trader's own MSFT BUY 7 and client 7's NVDA SELL 3, both order 530.
void install_other_client_orders(FakeTwsServer& server) {
  install_session(server);
  const FakeTwsOptions options = server.options();
  server.on(tws::out::kReqPositions, [options](const Request&, Peer& peer) {
    const auto account = first_account(options);
    // Contract id 551601503 is the same one the positions-reorder scenario gives its MES future,
    // here with symbol ES and local symbol ESZ6.
    const tws::Contract future = contract_of({.con_id = 551601503,
                                              .symbol = "ES",
                                              .sec_type = "FUT",
                                              .exchange = "CME",
                                              .currency = "USD",
                                              .local_symbol = "ESZ6"});
    peer.send(write::position({account, future, 2, 5012.25}));
    peer.send(write::position({account, stock(265598, "AAPL"), 100, 150.25}));
    peer.send(write::position_end());
  });
  server.on(tws::out::kReqAllOpenOrders, [options](const Request&, Peer& peer) {
    const int sv = peer.server_version();
    const auto account = first_account(options);
    // Both orders share order id 530 and contract id 272093 whatever the symbol. Only the client
    // id, the perm id, the symbol and the side tell them apart.
    const auto order = [&](std::int32_t client, std::int64_t perm, const char* symbol,
                           const char* action, double quantity, double limit) {
      tws::OpenOrder o = open_order_of({.id = 530,
                                        .contract = stock(272093, symbol),
                                        .action = action,
                                        .quantity = quantity,
                                        .type = "LMT",
                                        .limit = limit,
                                        .tif = "DAY",
                                        .account = account,
                                        .perm_id = perm,
                                        .status = "Submitted"});
      return write::open_order(sv, placed_by(client, std::move(o)));
    };
    // The status comes before any openOrder and carries perm id 9001, so only the perm id ties it
    // to the trader's own MSFT order, not to client 7's.
    tws::OrderStatus status = status_of(530, "Submitted", 0, 7);
    status.perm_id = 9001;
    peer.send(write::order_status(sv, status));
    // The trader's order is attributed to the connected client's id; the NVDA order to client 7.
    peer.send(order(peer.client_id(), 9001, "MSFT", "BUY", 7, 410.0));
    peer.send(order(7, 9002, "NVDA", "SELL", 3, 135.5));
    peer.send(write::open_order_end());
  });
}

}  // namespace

void answer_positions_flooding_past_cancel(FakeTwsServer& server, int rows) {
  install_session(server);
  const FakeTwsOptions options = server.options();
  // Only the second positions answer floods. It runs on a thread of its own through run_beside, so
  // the fake keeps reading requests, such as a cancel, while rows keep coming. Every other answer
  // is the paper session's two rows.
  server.on(tws::out::kReqPositions,
            [options, rows, answers = std::make_shared<int>(0)](const Request&, Peer& peer) {
              if (++*answers != 2) return answer_positions(options, peer);
              // The job captures options and rows by value because it outlives this call.
              // send_positions stops once the connection closes, so the session can join the job.
              peer.run_beside([options, rows](Peer& beside) {
                send_positions(options, beside, 0, rows);
                beside.send(write::position_end());
              });
            });
}

bool install_scenario(FakeTwsServer& server, std::string_view name) {
  // paper and live install the same answers; any difference between them comes from the options
  // the server was started with.
  if (name == "paper" || name == "live") {
    install_session(server);
    return true;
  }
  if (name == "working-orders") {
    install_working_orders(server);
    return true;
  }
  // The flood starts inside the reqPnL handler, after its answer, and holds the reading thread
  // until every status is written.
  if (name == "order-status-flood") {
    install_working_orders(server);
    const FakeTwsOptions options = server.options();
    server.on(tws::out::kReqPnl, [options](const Request& r, Peer& peer) {
      answer_pnl(r, peer);
      flood_statuses(options, peer, kStatusFlood);
    });
    return true;
  }
  if (name == "order-storm") {
    install_working_orders(server, kStormOrders);
    const FakeTwsOptions options = server.options();
    server.on(tws::out::kReqPnl, [options](const Request& r, Peer& peer) {
      answer_pnl(r, peer);
      storm_statuses(options, peer, kStormOrders, kStormRounds);
    });
    return true;
  }
  // The paper session with an open-orders answer that includes a MKT order at limit 0.
  if (name == "market-order") {
    install_session(server);
    const FakeTwsOptions options = server.options();
    server.on(tws::out::kReqAllOpenOrders, [options](const Request&, Peer& peer) {
      answer_open_orders_with_market(options, peer);
    });
    return true;
  }
  if (name == "positions-reorder") {
    install_session(server);
    answer_positions_reordering(server);
    return true;
  }
  if (name == "position-flood") {
    install_session(server);
    const FakeTwsOptions options = server.options();
    server.on(tws::out::kReqPositions, [options](const Request&, Peer& peer) {
      answer_many_positions(options, peer, kPositionFlood);
    });
    return true;
  }
  // positions-cut silences after kCutBefore rows; positions-silent passes 0, so the silence comes
  // before the first row.
  if (name == "positions-cut" || name == "positions-silent") {
    install_cut_positions(server, name == "positions-cut" ? kCutBefore : 0);
    return true;
  }
  if (name == "error-answers") {
    install_error_answers(server);
    return true;
  }
  if (name == "position-flood-past-cancel") {
    answer_positions_flooding_past_cancel(server, kPositionFlood);
    return true;
  }
  if (name == "client-id-in-use") {
    // Without install_session, the start-up reply is error 326, then a close; no nextValidId or
    // managedAccounts is sent.
    server.on_start([](const Request& r, Peer& peer) {
      peer.send(write::error(peer.server_version(),
                             {-1, 326,
                              "Unable to connect as the client id is already in use. Retry with a "
                              "unique client id.",
                              ""}));
      peer.close();
      (void)r;
    });
    return true;
  }
  if (name == "nul-flood") {
    install_session(server);
    server.on(tws::out::kReqPnl, [](const Request& r, Peer& peer) {
      answer_pnl(r, peer);
      // A chunk of 2^20 NUL bytes is sent raw, without a length frame, until at least
      // kNulFloodBytes have gone out; the total rounds up to whole chunks.
      const std::string chunk(1u << 20, '\0');
      for (std::size_t sent = 0; sent < kNulFloodBytes; sent += chunk.size()) peer.send(chunk);
    });
    return true;
  }
  if (name == "no-next-valid-id") {
    install_session(server);
    const FakeTwsOptions options = server.options();
    // The start-up sends only the managed accounts; nextValidId never comes.
    server.on_start([options](const Request&, Peer& peer) {
      peer.send(write::managed_accounts(options.managed_accounts));
    });
    return true;
  }
  if (name == "rejects-orders") {
    install_rejecting_orders(server);
    return true;
  }
  if (name == "connection-notices") {
    install_connection_notices(server);
    return true;
  }
  if (name == "positions-refused") {
    install_refused_positions(server);
    return true;
  }
  if (name == "order-notices") {
    install_session(server);
    server.on(tws::out::kPlaceOrder, answer_order_with_notices);
    return true;
  }
  if (name == "no-usable-order-id") {
    install_unusable_order_ids(server);
    return true;
  }
  // Once a placeOrder arrives, the handler polls closed() every 20 ms. Requests sent after it stay
  // unread until the connection is closed.
  if (name == "stops-reading") {
    install_session(server);
    // The handler holds the one reading thread until the connection is closed.
    server.on(tws::out::kPlaceOrder, [](const Request&, Peer& peer) {
      while (!peer.closed()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    return true;
  }
  if (name == "closes-after-connect") {
    install_session(server);
    // The P&L request is the connect's last: the session is up, then gone.
    server.on(tws::out::kReqPnl, [](const Request& r, Peer& peer) {
      answer_pnl(r, peer);
      peer.close();
    });
    return true;
  }
  // quiet keeps answering reqCurrentTime only; goes-silent answers nothing while the socket stays
  // open.
  if (name == "goes-silent" || name == "quiet") {
    install_hushed_after_connect(server, name == "quiet" ? Voice::TimeChecksOnly : Voice::Mute);
    return true;
  }
  // The result is whatever install_two_accounts returns.
  if (name == "two-accounts") return install_two_accounts(server);
  if (name == "other-client-orders") {
    install_other_client_orders(server);
    return true;
  }
  if (name == "link-lost-at-connect") return install_link_lost_at_connect(server);
  if (name == "terminal-controls") {
    install_terminal_controls(server);
    return true;
  }
  // For an unknown name nothing is installed; fake-tws then prints its usage.
  return false;
}

// Names printed in fake-tws's usage; each must also be handled by install_scenario, or choosing it
// fails.
std::vector<std::string> scenario_names() {
  return {"paper",
          "live",
          "working-orders",
          "order-status-flood",
          "order-storm",
          "position-flood",
          "client-id-in-use",
          "nul-flood",
          "no-next-valid-id",
          "stops-reading",
          "rejects-orders",
          "connection-notices",
          "positions-refused",
          "order-notices",
          "no-usable-order-id",
          "closes-after-connect",
          "positions-cut",
          "positions-silent",
          "error-answers",
          "position-flood-past-cancel",
          "goes-silent",
          "quiet",
          "terminal-controls",
          "two-accounts",
          "link-lost-at-connect",
          "positions-reorder",
          "other-client-orders",
          "market-order"};
}

}  // namespace quendrix::testing::fake_tws
