#pragma once

namespace quendrix::tws {

// The range of server versions this client offers in the handshake. Above
// 176 the placeOrder and openOrder layouts keep growing and later versions
// switch to binary message ids; the client speaks none of that.
inline constexpr int kMinServerVersion = 100;
inline constexpr int kMaxServerVersion = 176;

// Thresholds inside that range where a request or a message changes shape.
inline constexpr int kServerVersionDecimalQuantities = 163;  // quantities as decimal text
inline constexpr int kServerVersionPnl = 127;                // reqPnL / pnl
inline constexpr int kServerVersionUnrealizedPnl = 129;      // pnl carries unrealized P&L
inline constexpr int kServerVersionRealizedPnl = 135;        // pnl carries realized P&L
inline constexpr int kServerVersionMatchingSymbols = 108;    // reqMatchingSymbols
inline constexpr int kServerVersionManualOrderTime = 169;    // cancelOrder's manual cancel time
inline constexpr int kServerVersionSymbolDescription = 176;  // symbolSamples carry descriptions

}  // namespace quendrix::tws
