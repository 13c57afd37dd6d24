#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fake_tws_server.h"

namespace quendrix::fake_tws {

// Named scripts for the fake-tws program and for tests that want a whole
// session answered:
//   paper             a paper account answering every request the adapter makes
//   live              the same for a live account ("U" prefix)
//   working-orders    the paper session with kWorkingOrders resting orders
//   order-status-flood  working-orders; once the P&L stream is asked for, the
//                     book's openOrders again, then kStatusFlood orderStatus
//                     updates over it; the last one fills the first order
//   position-flood    the paper session answering each positions request with
//                     kPositionFlood distinct positions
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
inline constexpr int kPositionFlood = 1'000'000;
inline constexpr std::size_t kNulFloodBytes = 16u << 20;
inline constexpr const char* kRejectionReason =
    "Order rejected - reason: The account does not have enough buying power to cover this order";

bool install_scenario(FakeTwsServer& server, std::string_view name);

std::vector<std::string> scenario_names();

}  // namespace quendrix::fake_tws
