#pragma once

#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

// The dxtrade scenario whose account holds orders 1001 GBPUSD, 1002 US30
// and 1003 XAUUSD (newest last) and positions EURUSD +10000 and XAUUSD -2,
// and which pushes on cue: each POST to /cue/<name> plays one change.
//   new-order            a working EURUSD order newer than every other
//   old-order            a working EURUSD order older than the account's
//   fill-1002, fill-1001 that order filled, at a time newer than every other
//   position-in-front    the positions GBPUSD +1, EURUSD, XAUUSD
//   positions-reordered  the positions XAUUSD, EURUSD
//   xauusd-closed        the position EURUSD alone
//   order-stream         60 order updates 50 ms apart, new orders (never US30)
//                        and existing ones at newer times, then a new order
//                        of the symbol STREAMEND
// A cancel of an account order pushes it CANCELLED at a newer time.
void selection_pushes(FakePlatform& platform);

// The dxtrade scenario whose account holds, in this order, EURUSD +10000
// (position 501) and -4000 (504) on a hedging account, XAUUSD -3 (601) and
// US30.cash +1 (801), the last two of instruments traded in steps of 1;
// EURUSD, XAUUSD and US30.cash quoted by figures of their own.
void hedged_book(FakePlatform& platform);

}  // namespace quendrix::testing
