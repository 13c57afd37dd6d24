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
//   no-usable-order-id  the paper session whose nextValidId is 0
//   closes-after-connect  the paper session, closed once the connect has
//                     asked for the P&L stream (every connection)
// Returns false for an unknown name.
inline constexpr int kWorkingOrders = 10'000;
inline constexpr int kStatusFlood = 1'000'000;
inline constexpr int kStormOrders = 2'000;
inline constexpr int kStormRounds = 1'000;
inline constexpr int kPositionFlood = 1'000'000;
inline constexpr std::size_t kNulFloodBytes = 16u << 20;
inline constexpr const char* kRejectionReason =
    "Order rejected - reason: The account does not have enough buying power to cover this order";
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
