#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fake_tws_server.h"

namespace quendrix::testing::fake_tws {

// Named scripts for the fake-tws program and for tests that want a whole
// session answered:
//   paper             a paper account answering every request the adapter makes
//   live              the same for a live account ("U" prefix)
//   working-orders    the paper session with kWorkingOrders resting orders
//   order-status-flood  working-orders; once the P&L stream is asked for, the
//                     book's openOrders again, then kStatusFlood orderStatus
//                     updates over it; the last one fills the first order
//   order-storm       a book of kStormOrders resting orders; once the P&L
//                     stream is asked for, their openOrders again, then
//                     kStormRounds rounds of a status for every order, the
//                     last round filling them all, the first order last
//   position-flood    the paper session answering each positions request with
//                     kPositionFlood distinct positions
//   positions-cut     the paper session whose first positions answer has
//                     kCutRows rows; each later one sends kCutBefore rows, falls
//                     silent for kCutSilence, then sends the rest
//   positions-silent  the same, with no row before the silence
//   error-answers     the paper start and accounts; every other request but
//                     reqCurrentTime is answered with error 321 alone
//   position-flood-past-cancel  the paper session; the second positions
//                     answer is kPositionFlood rows sent beside the reading,
//                     cancelPositions and reqCurrentTime notwithstanding
//   client-id-in-use  error 326 after startApi, then the connection closes
//   nul-flood         the paper session; once the P&L stream is asked for,
//                     kNulFloodBytes NUL bytes (frames of length 0)
//   no-next-valid-id  managedAccounts after startApi, never a nextValidId
//   stops-reading     the paper session until the first placeOrder, after
//                     which the fake reads nothing more from the client
//   rejects-orders    the paper session refusing every placeOrder with error
//                     201 kRejectionReason for its order id, and no openOrder
//   connection-notices  the paper session with notices 1102 and 2104 amid its
//                     positions rows and 1101 and 2106 amid two open orders
//   positions-refused the paper session answering reqPositions with error
//                     321 for the session (id -1) alone
//   order-notices     the paper session; an order for kWarnedSymbol gets a
//                     399 warning of several lines, then works; one for
//                     kCheckedSymbol gets 202 and orderStatus Cancelled, and
//                     no openOrder
//   no-usable-order-id  the paper session whose nextValidId is 0
//   closes-after-connect  the paper session, closed once the connect has
//                     asked for the P&L stream (every connection)
//   goes-silent       the paper session until the connect's P&L request is
//                     answered; then it sends nothing at all, answers nothing
//                     and keeps the socket open (a half-open link)
//   quiet             the same, but it still answers every reqCurrentTime
//   terminal-controls the paper session refusing its P&L subscription and
//                     every placeOrder (error 201) with texts that hold
//                     kTerminalControls and a line break
//   positions-reorder the paper session whose positions answers list MES and
//                     QM, swapping their order on each answer
//   other-client-orders  the paper session holding an ES future and AAPL
//                     shares, whose open orders are the client's own MSFT BUY 7
//                     @ 410 and TWS client 7's NVDA SELL 3 @ 135.5, both
//                     under order id 530
//   market-order      the paper session whose open orders add a working
//                     market order (NVDA, sell 3) reported with a limit of 0
// Returns false for an unknown name.
inline constexpr int kWorkingOrders = 10'000;
inline constexpr int kStatusFlood = 1'000'000;
inline constexpr int kStormOrders = 2'000;
inline constexpr int kStormRounds = 1'000;
inline constexpr int kPositionFlood = 1'000'000;
inline constexpr std::size_t kNulFloodBytes = 16u << 20;
inline constexpr const char* kRejectionReason =
    "Order rejected - reason: The account does not have enough buying power to cover this order";
inline constexpr const char* kLinkLost =
    "Connectivity between IB and Trader Workstation has been lost.";
inline constexpr const char* kRestoredDataMaintained =
    "Connectivity between IB and Trader Workstation has been restored - data maintained.";
inline constexpr const char* kRestoredDataLost =
    "Connectivity between IB and Trader Workstation has been restored - data lost.";
inline constexpr const char* kWarnedSymbol = "WARN";
inline constexpr const char* kCheckedSymbol = "CHECK";
inline constexpr const char* kOrderWarning =
    "Order Message:\nBUY 5 WARN NASDAQ.NMS\nWarning: your order will not be placed at the "
    "exchange until 2026-12-16 09:30:00 US/Eastern";
inline constexpr const char* kPriceCheckCancel =
    "Order Canceled - reason:The order price is outside of the allowable price limits";
// A window-title change and screen and history clears, as a hostile or
// broken peer might put them in a notice's text.
inline constexpr const char* kTerminalControls = "\x1B]0;peer-title\x07\x1B[2J\x1B[3J";
inline constexpr int kCutRows = 1'000;
inline constexpr int kCutBefore = 700;
inline constexpr std::chrono::milliseconds kCutSilence{7'000};

// Answers the second positions request with `rows` rows and positionEnd,
// sent beside the reading: neither cancelPositions nor reqCurrentTime stops
// them. The other answers are the paper session's.
void answer_positions_flooding_past_cancel(FakeTwsServer& server, int rows);

bool install_scenario(FakeTwsServer& server, std::string_view name);

std::vector<std::string> scenario_names();

}  // namespace quendrix::testing::fake_tws
