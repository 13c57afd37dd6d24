#pragma once

#include <string_view>

#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

// Paper accounts 4411002 (current) and 4411003, live 5500001, whose switch is
// refused (403).
void three_accounts(FakePlatform& platform);

// Three accounts; the terminal's refresh (its order history request) is
// answered by pushing, as the platform may at any time:
// 5500001 made current by the account list,
void refresh_makes_live_current(FakePlatform& platform);
// 5500001 made current by a switch message,
void refresh_switches_to_live(FakePlatform& platform);
// 4411002 kept current, its paper flag now false,
void refresh_turns_current_live(FakePlatform& platform);
// no account current, then 5500001's figures.
void refresh_leaves_no_current(FakePlatform& platform);

// Three accounts; a switch to 4411003 is answered at once and nothing is
// pushed with it. The order history request that follows it pushes
// 4411002's orders US30 and GBPUSD (80123400, 80123401) 50 ms later, then
// the account list with 4411003 current and 4411003's figures, EURUSD
// position and XAUUSD order 80124000.
void switch_followed_by_left_orders(FakePlatform& platform);

// Three accounts; a switch to 4411003 is answered at once and nothing is
// pushed with it, nor with the order history request that follows it. The
// next one (the terminal's refresh) pushes the switch message, its account
// id a JSON string or, `as_number`, a JSON number, then 4411003's figures
// and EURUSD position.
void switch_confirmed_on_refresh(FakePlatform& platform, bool as_number);

// Three accounts; each POST to /cue/reorder pushes the account list with
// 4411003 first, then 4411002 (still current) and 5500001.
void accounts_reordered_on_cue(FakePlatform& platform);

// Three accounts; each order is answered 6 s late, while the platform pushes
// quotes of 5,000 symbols, 32 INSTRUMENTS messages of 1,024 instruments, then
// what `change` names: "switch" (ACCOUNT_SWITCHED to 4411003) or "accounts"
// (the account list with 4411003 current), either followed by 4411003's
// figures (equity 50125.25) and EURUSD position, or "live" (the list with
// 5500001 current).
DxTradeFakeSetup account_change_behind_instruments(std::string_view change);

}  // namespace quendrix::testing
