#pragma once

namespace quendrix::tws {

// The range of server versions this client offers in the handshake. Above
// 176 the placeOrder and openOrder layouts keep growing and later versions
// switch to binary message ids; the client speaks none of that.
inline constexpr int kMinServerVersion = 100;
inline constexpr int kMaxServerVersion = 176;

// The server versions at which a request or a message changes shape, the one
// table every encoder and decoder reads.
inline constexpr int kServerVersionShortSaleOld = 51;          // openOrder's exempt code, once
inline constexpr int kServerVersionFractionalPositions = 101;  // quantities with fractions
inline constexpr int kServerVersionPeggedToBenchmark = 102;    // placeOrder's pegged fields
inline constexpr int kServerVersionModels = 103;               // model codes
inline constexpr int kServerVersionExtOperator = 105;          // placeOrder's ext operator
inline constexpr int kServerVersionSoftDollarTier = 106;       // placeOrder's soft-dollar tier
inline constexpr int kServerVersionMatchingSymbols = 108;      // reqMatchingSymbols
inline constexpr int kServerVersionMdSizeMultiplier = 110;     // contractDetails' size multiplier
inline constexpr int kServerVersionCashQty = 111;              // placeOrder's cash quantity
inline constexpr int kServerVersionAggGroup = 121;             // contractDetails' agg group
inline constexpr int kServerVersionUnderlyingInfo = 122;       // contractDetails' underlying
inline constexpr int kServerVersionMarketRules = 126;          // contractDetails' market rules
inline constexpr int kServerVersionPnl = 127;                  // reqPnL / pnl
inline constexpr int kServerVersionUnrealizedPnl = 129;        // pnl carries unrealized P&L
inline constexpr int kServerVersionMarketCapPrice = 131;       // orderStatus' cap price
inline constexpr int kServerVersionRealExpirationDate = 134;   // contractDetails' real expiry
inline constexpr int kServerVersionRealizedPnl = 135;          // pnl carries realized P&L
inline constexpr int kServerVersionLastLiquidity = 136;        // execDetails' last liquidity
inline constexpr int kServerVersionDecisionMaker = 138;        // placeOrder's decision maker
inline constexpr int kServerVersionMifidExecution = 139;       // placeOrder's MiFID execution
inline constexpr int kServerVersionAutoPriceForHedge = 141;    // placeOrder's hedge auto price
inline constexpr int kServerVersionWhatIfExtFields = 142;      // openOrder's margin fields
inline constexpr int kServerVersionOrderContainer = 145;       // order messages lose a version
inline constexpr int kServerVersionDPegOrders = 148;           // placeOrder's discretionary peg
inline constexpr int kServerVersionPriceMgmtAlgo = 151;        // placeOrder's price management
inline constexpr int kServerVersionStockType = 152;            // contractDetails' stock type
inline constexpr int kServerVersionDuration = 158;             // placeOrder's duration
inline constexpr int kServerVersionPostToAts = 160;            // placeOrder's post to ATS
inline constexpr int kServerVersionAutoCancelParent = 162;     // placeOrder's auto cancel parent
inline constexpr int kServerVersionDecimalQuantities = 163;    // quantities as decimal text
inline constexpr int kServerVersionSizeRules = 164;            // contractDetails loses a version
inline constexpr int kServerVersionAdvancedOrderReject = 166;  // error's reject text
inline constexpr int kServerVersionManualOrderTime = 169;      // cancel/place manual order time
inline constexpr int kServerVersionPegBestPegMid = 170;        // placeOrder's minimum trade size
inline constexpr int kServerVersionSymbolDescription = 176;    // symbolSamples carry descriptions

}  // namespace quendrix::tws
