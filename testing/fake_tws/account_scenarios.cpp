/*
 * Builds two fake TWS scenarios on top of the paper session. install_two_accounts reads the
 * managed accounts from the server options and registers handlers for positions, account summary,
 * open orders and P&L. Each account's figures come from kAccountFigures by its index.
 * install_link_lost_at_connect answers positions with a 1100 link-lost error between its two
 * positions, on the first request only. Handlers capture the account list by value, taken at
 * install time.
 */
#include "account_scenarios.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "scenarios.h"
#include "tws/message_ids.h"
#include "tws_message_writer.h"
#include "tws_order_builders.h"

namespace quendrix::testing::fake_tws {
namespace {

// Splits the comma list and skips empty pieces, so "DU1,,DU2," gives {"DU1","DU2"} and an empty
// text gives none.
std::vector<std::string> managed(const FakeTwsOptions& options) {
  std::vector<std::string> accounts;
  std::string_view list = options.managed_accounts;
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (comma != 0) accounts.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return accounts;
}

// An index past the table takes the last entry, so index 5 gets the second account's figures.
const AccountFigures& figures_of(std::size_t index) {
  constexpr std::size_t kinds = std::size(kAccountFigures);
  return kAccountFigures[index < kinds ? index : kinds - 1];
}

// The first account holds one AAPL long; every other account holds NVDA long and TSLA short. A
// single end marker follows all accounts.
void answer_positions(const std::vector<std::string>& accounts, Peer& peer) {
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    if (i == 0) {
      peer.send(write::position({accounts[i], stock(265598, "AAPL"), 100, 150.25}));
    } else {
      peer.send(write::position({accounts[i], stock(4815747, "NVDA"), 30, 480}));
      peer.send(write::position({accounts[i], stock(76792991, "TSLA"), -15, 250.5}));
    }
  }
  peer.send(write::position_end());
}

// The request id in field 2 is echoed in every row and in the end marker. Each account gets four
// rows, and only EquityWithLoanValue varies.
void answer_summary(const std::vector<std::string>& accounts, const Request& request, Peer& peer) {
  const auto id = request.int_field(2);
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const std::pair<const char*, const char*> rows[] = {
        {"NetLiquidation", "100000.00"},
        {"BuyingPower", "200000.00"},
        {"EquityWithLoanValue", figures_of(i).equity},
        {"InitMarginReq", "12000.5"}};
    for (const auto& [tag, value] : rows) {
      peer.send(write::account_summary({id, accounts[i], tag, value, "USD"}));
    }
  }
  peer.send(write::account_summary_end(id));
}

// Order ids are 7 + 2i, with contract id 1000 + id. The first account buys and the others sell 10
// - i at 145 + 100i, so account 1 gets order 9, SELL 9 at 245. Each order is followed by a
// Submitted status whose remaining equals its quantity.
void answer_open_orders(const std::vector<std::string>& accounts, Peer& peer) {
  const int sv = peer.server_version();
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const auto id = static_cast<std::int32_t>(7 + 2 * i);
    const char* symbol = figures_of(i).order_symbol;
    peer.send(write::open_order(
        sv, placed_by(peer.client_id(), open_order_of({.id = id,
                                                       .contract = stock(1000 + id, symbol),
                                                       .action = i == 0 ? "BUY" : "SELL",
                                                       .quantity = 10.0 - i,
                                                       .type = "LMT",
                                                       .limit = 145.0 + 100 * i,
                                                       .tif = "DAY",
                                                       .account = accounts[i],
                                                       .status = "Submitted"}))));
    tws::OrderStatus status;
    status.order_id = id;
    status.status = "Submitted";
    status.remaining = 10.0 - i;
    peer.send(write::order_status(sv, status));
  }
  peer.send(write::open_order_end());
}

// reqPnL: [id, request id, account, model code].
void answer_pnl(const std::vector<std::string>& accounts, const Request& request, Peer& peer) {
  // A missing account field gives "", and an unknown account leaves index at accounts.size(),
  // which figures_of clamps to the last figures. For the second account the answer carries -3.325,
  // -33.25 and 11.
  const std::string account = request.fields.size() > 2 ? request.fields[2] : "";
  std::size_t index = 0;
  while (index < accounts.size() && accounts[index] != account) ++index;
  const double unrealized = figures_of(index).unrealized_pnl;
  peer.send(write::pnl(peer.server_version(),
                       {request.int_field(1), unrealized / 10, unrealized, 10.0 + index}));
}

}  // namespace

bool install_two_accounts(FakeTwsServer& server) {
  // Installs the paper session first so these on calls replace its handlers for the four message
  // ids, since on keeps one handler per id.
  install_scenario(server, "paper");
  const auto accounts = managed(server.options());
  server.on(tws::out::kReqPositions,
            [accounts](const Request&, Peer& peer) { answer_positions(accounts, peer); });
  server.on(tws::out::kReqAccountSummary,
            [accounts](const Request& r, Peer& peer) { answer_summary(accounts, r, peer); });
  server.on(tws::out::kReqAllOpenOrders,
            [accounts](const Request&, Peer& peer) { answer_open_orders(accounts, peer); });
  server.on(tws::out::kReqPnl,
            [accounts](const Request& r, Peer& peer) { answer_pnl(accounts, r, peer); });
  return true;
}

bool install_link_lost_at_connect(FakeTwsServer& server) {
  install_scenario(server, "paper");
  const auto accounts = managed(server.options());
  server.on(tws::out::kReqPositions,
            [accounts, answers = std::make_shared<int>(0)](const Request&, Peer& peer) {
              // With no managed accounts, the positions name an empty account.
              const std::string account = accounts.empty() ? "" : accounts.front();
              peer.send(write::position({account, stock(265598, "AAPL"), 100, 150.25}));
              if (++*answers == 1) {
                peer.send(write::error(peer.server_version(), {-1, 1100, kLinkLost, ""}));
              }
              peer.send(write::position({account, stock(272093, "MSFT"), -50, 310.5}));
              peer.send(write::position_end());
            });
  return true;
}

}  // namespace quendrix::testing::fake_tws
