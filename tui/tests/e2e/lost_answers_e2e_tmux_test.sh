#!/usr/bin/env bash
# The built terminal refusing a plain-http base_url of another host, then
# against a fake dxTrade platform that carries out each order, cancel and close, pushes it, then cuts the
# connection before any byte of the answer: each key sends its request once,
# and the screen says the outcome is unknown and where to look.
# Usage: lost_answers_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-lost-answers-e2e

store_fake_login
mkdir -p "$work/home"

# Requests of method and path $1, whatever their query.
requests_to() { grep -ac "^$1[ ?]" "$work/requests" 2>/dev/null || true; }
sent_once() { [[ "$(requests_to "$1")" == 1 ]]; }
received() { (("$(requests_to "$1")" >= 1)); }
# The request $1 reached the platform once, and nothing sent it again. Called
# once the screen says the call returned; the fake writes its record every
# 20 ms, so a second request would be there within the second waited.
expect_sent_once() {
  wait_for 15 received "$1" || fail "$1 was not received"
  sleep 1
  sent_once "$1" || fail "$1 was received $(requests_to "$1") times"
}
active_symbol_is() { [[ "$(screen | sed -n 6p)" == "  $1  "* ]]; }
# Keys, one at a time, until the active symbol is $2.
choose_with() {
  local tries
  for tries in 1 2 3 4 5 6; do
    active_symbol_is "$2" && return 0
    key "$1"
    sleep 0.3
  done
  wait_for 15 active_symbol_is "$2"
}

start_fake "$fake" 0 cut-trading-answers --record "$work/requests"
mkdir -p "$work/appdata/quendrix"
write_program_pane

# Plain http to a host that is not this machine: nothing goes out.
printf '[broker]\nbase_url = "http://192.0.2.2:%s"\n' "${fake_address##*:}" \
  >"$work/appdata/quendrix/config.toml"
start_pane 160 45
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 15 status_has "config error: base_url is plain http to 192.0.2.2, which is not this machine" ||
  fail "plain http to another host was not refused"
key q
ended_with 0
tmx kill-session -t e2e
rm -f "$work/status"

printf '[broker]\nbase_url = "%s"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
start_pane 160 45
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"

# EURUSD 1000 @ 1.0512; the price the quote filled in is cleared first.
type_symbol_and_quantity EURUSD 1000
wait_for 15 screen_has "Price 150.3▌" || fail "Tab did not move to the filled price"
key BSpace BSpace BSpace BSpace BSpace
wait_for 15 screen_has "Price ▌" || fail "the filled price was not cleared"
key -l 1.0512
wait_for 15 screen_has "Price 1.0512▌" || fail "the price was not typed"
key Enter
wait_for 15 screen_has "No answer to the order — check the orders table" ||
  fail "the lost order answer was not said"
expect_sent_once "POST /api/orders/single"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_has "EURUSD" || fail "the pushed order is not listed"

# The position: choosing it subscribes its quotes, so the close goes out on
# a connection already used.
choose_with j AAPL
wait_for 15 screen_has "Ask " || fail "no quote line for AAPL"
key x
wait_for 15 footer_has "No answer to the close — check the positions table before sending it again" ||
  fail "the lost close answer was not said"
expect_sent_once "POST /api/positions/close"

# The order placed above; opening the order entry subscribes, so the
# cancel, too, goes out on a connection already used.
key Tab
choose_with j EURUSD
key b
wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
key x
wait_for 15 footer_has "No answer to the cancel — check the orders table before sending it again" ||
  fail "the lost cancel answer was not said"
expect_sent_once "DELETE /api/orders/cancel"
wait_for 15 screen_has "CANCELLED" || fail "the pushed cancel is not shown"

key q
ended_with 0
echo ok
