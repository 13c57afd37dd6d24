#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform (paper accounts
# 4411002 and 4411003, live 5500001), driven in tmux: while an order call is
# held 6 s the platform pushes quotes, 32,768 instruments and then makes
# another account current (a switch). Once the call
# is over the header shows that account with its figures and position, and a
# close names it and its own position; a live account made current ends the
# session with the guard's words. Nothing says updates were dropped.
# Usage: dxtrade_backlog_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-dx-backlog-e2e

store_fake_login
mkdir -p "$work/home" "$work/appdata/quendrix"

# Scenario $1 connected on 4411002, then an order whose call the platform
# holds while it pushes; returns once the call is over.
order_behind_pushes() {
  stop_fake
  rm -f "$work/requests" "$work/stderr"
  start_fake "$fake" 0 "$1" --record "$work/requests"
  printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
  write_program_pane
  start_pane 220 45
  wait_for 15 screen_has "press c to connect" || fail "the program did not start ($1)"
  key c
  wait_for 30 header_has "4411002  PAPER" || fail "not connected on 4411002 ($1)"
  wait_for 15 screen_has "AAPL" || fail "no position ($1)"
  type_symbol_and_quantity EURUSD 1000
  wait_for 15 screen_has "Price 150.3▌" || fail "the quote did not fill in the price ($1)"
  key Enter
  wait_for 60 screen_has 'Sent: {"orderId":"101"' || fail "the order call did not end ($1)"
}

last_close() { grep -a "^POST /api/positions/close" "$work/requests" | tail -n 1; }

order_behind_pushes switch-behind-instruments
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 30 header_has "4411003  PAPER" || fail "the header did not follow the switch"
wait_for 15 screen_has "Equity 50125.25" || fail "no 4411003 figures"
wait_for 15 screen_has "Positions (1)" || fail "4411002's position is still listed"
key j
wait_for 15 screen_has "EURUSD  Bid" || fail "EURUSD was not selected"
key x
wait_for 15 footer_has "Closing EURUSD" || fail "x did not close EURUSD"
[[ "$(last_close)" == *'"accountId":"4411003","positionCode":"POS-EURUSD"'* ]] ||
  fail "the close named another account or position: $(last_close)"
key q
ended_with 0
tmx kill-session -t e2e
if grep -a "fell behind" "$work/stderr"; then fail "updates were dropped"; fi

live_guard="live account guard: account 5500001 is not a paper account (paperMoney=Some(false)). Set allow_live = true to trade on live accounts."
order_behind_pushes live-behind-instruments
wait_for 30 footer_has "Connection failed: $live_guard" ||
  fail "the live account made current did not end the session with the guard's words"
header_has " DISCONNECTED" || fail "the session was left connected"
key Escape
key q
ended_with 0
echo "dxtrade backlog e2e: ok"
