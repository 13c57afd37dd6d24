#!/usr/bin/env bash
# The built terminal in tmux against the fake dxTrade platform on a hedging
# account (two EURUSD positions), checking what the platform received: the
# close hotkeys act on the highlighted position; close_half sends half of it
# in the instrument's quantity steps and says so; the order entry sends a
# row's symbol as the platform spells it and takes a price typed over the
# filled one in its place.
# Usage: hedged_rows_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-hedged-rows-e2e

store_fake_login
mkdir -p "$work/home" "$work/appdata/quendrix"
start_fake "$fake" 0 hedged-book --record "$work/requests"
printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
write_program_pane
start_pane 160 45
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "Positions (4)" || fail "no positions"

# A close of position $1 went out as the close request number $2.
closed_position() {
  wait_for 15 requests_reached "POST /api/positions/close" "$2" || fail "no close request $2"
  wait_for 15 last_request_matches "POST /api/positions/close" "*\"positionCode\":\"$1\"*" ||
    fail "close $2 was not of $1: $(last_request_to "POST /api/positions/close")"
}
# The last order request carries each of the texts $2...; $1 is its number.
ordered() {
  local count=$1 body
  shift
  wait_for 15 requests_reached "POST /api/orders/single" "$count" || fail "no order request $count"
  body=$(last_request_to "POST /api/orders/single")
  for text in "$@"; do [[ "$body" == *"$text"* ]] || fail "order $count lacks $text: $body"; done
}

# j from no selection chooses the second row: EURUSD -4000, position 504.
key j
wait_for 15 active_symbol_is EURUSD || fail "j did not choose EURUSD"
key X
wait_for 15 footer_has "Closing EURUSD" || fail "Shift+X on the short did not close"
closed_position 504 1
key C
wait_for 15 footer_has "Close ½ EURUSD: BUY 2000 @ 1.08467 → " || fail "Shift+C on the short"
ordered 1 '"orderSide":"BUY"' '"quantity":2000,' '"symbol":"EURUSD"'
key k
wait_for 15 highlight_has 10000 || fail "k did not choose the long EURUSD"
key X
wait_for 15 requests_reached "POST /api/positions/close" 2 || fail "Shift+X on the long did not close"
closed_position 501 2
key C
wait_for 15 footer_has "Close ½ EURUSD: SELL 5000 @ 1.08447 → " || fail "Shift+C on the long"
ordered 2 '"orderSide":"SELL"' '"quantity":-5000,'

# XAUUSD -3 trades in steps of 1: the half is 1.
key j
wait_for 15 highlight_has -4000 || fail "j did not choose the short EURUSD"
key j
wait_for 15 active_symbol_is XAUUSD || fail "j did not reach XAUUSD"
key C
wait_for 15 footer_has "Close ½ XAUUSD: BUY 1 @ 2331.45 → " || fail "Shift+C on XAUUSD"
ordered 3 '"orderSide":"BUY"' '"quantity":1,' '"symbol":"XAUUSD"'

# The filled ask is replaced by the first digit typed over it.
key b
wait_for 15 screen_has "Price 2331.45" || fail "b on XAUUSD filled no price"
wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
key -l 1
key Tab
wait_for 15 screen_has "Price 2331.45▌" || fail "Tab did not reach the filled price"
key -l 2330
wait_for 15 screen_has "Price 2330▌" || fail "the typed price did not replace the filled one"
key Enter
wait_for 15 screen_has "Sent: " || fail "the order entry sent nothing"
ordered 4 '"limitPrice":2330.0' '"symbol":"XAUUSD"'
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"

# US30.cash goes out spelled as the platform lists it.
key j
wait_for 15 active_symbol_is US30.cash || fail "j did not reach US30.cash"
key b
wait_for 15 screen_has "Symbol US30.cash" || fail "b did not open on US30.cash"
wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
key -l 1
key Enter
wait_for 15 screen_has "Sent: " || fail "the order entry sent nothing for US30.cash"
ordered 5 '"symbol":"US30.cash"'
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
[[ "$(requests_to "POST /api/positions/close")" == 2 ]] ||
  fail "closes: $(grep -a positions/close "$work/requests")"
key q
ended_with 0
echo ok
