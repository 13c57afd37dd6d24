/*
 * Names the message ids this client writes (out) and reads (in), one constant per message kind.
 * The two directions are numbered independently, so one value can mean different messages: 3 is
 * placeOrder going out but orderStatus coming in, and 9 is reqContractDetails out but nextValidId
 * in. Always take the id from the namespace of the message's direction.
 */
#pragma once

namespace quendrix::tws {

// Message ids of the requests this client writes.
namespace out {
inline constexpr int kReqContractDetails = 9;
inline constexpr int kPlaceOrder = 3;
inline constexpr int kCancelOrder = 4;
inline constexpr int kReqCurrentTime = 49;
inline constexpr int kReqAllOpenOrders = 16;
inline constexpr int kReqManagedAccts = 17;
inline constexpr int kReqPositions = 61;
inline constexpr int kReqAccountSummary = 62;
inline constexpr int kCancelAccountSummary = 63;
inline constexpr int kCancelPositions = 64;
inline constexpr int kStartApi = 71;
inline constexpr int kReqMatchingSymbols = 81;
inline constexpr int kReqPnl = 92;
inline constexpr int kCancelPnl = 93;
}  // namespace out

// Message ids of the replies this client reads.
namespace in {
inline constexpr int kOrderStatus = 3;
inline constexpr int kError = 4;
inline constexpr int kOpenOrder = 5;
inline constexpr int kNextValidId = 9;
inline constexpr int kContractDetails = 10;
inline constexpr int kExecDetails = 11;
inline constexpr int kManagedAccounts = 15;
inline constexpr int kContractDetailsEnd = 52;
inline constexpr int kOpenOrderEnd = 53;
// The reply to reqCurrentTime carries the same id, 49, as the request itself.
inline constexpr int kCurrentTime = 49;
inline constexpr int kCommissionReport = 59;
inline constexpr int kPosition = 61;
inline constexpr int kPositionEnd = 62;
inline constexpr int kAccountSummary = 63;
inline constexpr int kAccountSummaryEnd = 64;
inline constexpr int kSymbolSamples = 79;
inline constexpr int kPnl = 94;
}  // namespace in

}  // namespace quendrix::tws
