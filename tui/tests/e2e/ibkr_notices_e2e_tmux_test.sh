#!/usr/bin/env bash
# The built program against the fake TWS program on TWS's error notices: a
# connect whose reads carry notices about TWS's links keeps whole lists, one
# whose read TWS refuses says which list is incomplete; a refusal of an
# order whose id is among the request ids (nextValidId at 1,000,000,000 and
# 1,000,000,001) shows in the order entry and the orders table and leaves the
# P&L stream running; a warning on an order is one notice line, not a
# rejection; an order TWS cancels before confirming it shows CANCELLED, with
# TWS's reason in the order entry and on its notice line; TWS
# losing its link to the broker's servers shows in the header until TWS says
# the link is back, also when it said so amid the connect's reads.
# Usage: ibkr_notices_e2e_tmux_test.sh <quendrix-tui binary> <fake-tws binary>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-notices
mkdir -p "$work/home"

# A new program against a fake TWS started with the arguments given, once
# c has been pressed.
start_connect_against() {
  tmx kill-server >/dev/null 2>&1 || true
  stop_fake
  start_fake "$fake_tws" --port 0 "$@"
  write_ibkr_config "$fake_address"
  cat >"$work/pane.sh" <<SH
"$binary" 2>"$work/stderr"
echo "exit=\$?" >"$work/status"
exec sleep 120
SH
  rm -f "$work/status"
  start_pane 220 40
  wait_for 15 screen_has "press c to connect" || fail "no start screen ($*)"
  key c
}

# The same, until its connect has ended (any footer that begins "Connected
# to ibkr").
connect_against() {
  start_connect_against "$@"
  wait_for 15 footer_has "Connected to ibkr" || fail "no connection ($*)"
}

# Disconnects, waits for the adapter's threads to end, and quits.
quit_program() {
  key d
  wait_for 15 footer_has "Disconnected" || fail "no disconnect"
  wait_for 15 grep -qF "[ibkr] P&L stream thread exited" "$work/stderr" ||
    fail "the P&L thread did not end at the disconnect"
  key q
  ended_with 0
}

# Notices about TWS's links inside both reads of the connect cut no list.
connect_against --scenario connection-notices
wait_for 15 screen_has "Positions (2)" || fail "a link notice cut the positions"
wait_for 15 screen_has "Orders (2)" || fail "a link notice cut the open orders"
footer_has "incomplete" && fail "whole lists were called incomplete"
quit_program

# TWS loses its link to the broker's servers (1100) and gets it back (1102):
# the header says so until then, whatever the footer shows meanwhile.
connect_against --scenario paper
header_has " CONNECTED" || fail "not connected before the link notices"
kill -USR1 "$fake_pid"
wait_for 15 header_has " TWS LINK LOST" || fail "the lost link is not shown: $(screen | head -1)"
footer_has "TWS link lost: 1100 Connectivity between IB and Trader Workstation has been lost." ||
  fail "the footer does not say the link is lost"
key x
wait_for 15 not_footer_has "TWS link lost" || fail "x left the footer as it was"
header_has " TWS LINK LOST" || fail "the badge went with the footer's notice"
kill -USR2 "$fake_pid"
wait_for 15 header_has " CONNECTED" || fail "the link's return is not shown: $(screen | head -1)"
footer_has "TWS link restored: 1102 Connectivity between IB and Trader Workstation has been restored" ||
  fail "the footer does not say the link is back"
quit_program

# TWS loses its link in the middle of the connect's reads: once connected,
# the header says so.
start_connect_against --scenario link-lost-at-connect
wait_for 15 header_has " TWS LINK LOST" || fail "a lost link inside the connect is not shown: $(screen | head -1)"
screen_has "Positions (2)" || fail "the notice cut the positions"
quit_program

# A refused positions read still connects, and the footer says what is missing.
connect_against --scenario positions-refused
footer_has "Connected to ibkr; positions incomplete (TWS error 321: Error validating request" ||
  fail "the cut list was not named"
wait_for 15 footer_has ": press r to read again" || fail "no word of r"
screen_has "Orders (1)" || fail "the open orders were not read"
quit_program

# Order ids at the request ids: the refusal shows and the P&L stream lives on.
for first_id in 1000000000 1000000001; do
  connect_against --scenario rejects-orders --next-valid-id "$first_id"
  enter_limit_order MSFT 5 301.5
  wait_for 15 screen_has "Rejected: 201 Order rejected - reason: The account does not" ||
    fail "the order entry did not show the refusal ($first_id)"
  key Escape
  wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
  wait_for 15 screen_has "Orders (2)" || fail "the rejected order is not listed ($first_id)"
  screen_matches "MSFT  *BUY  *LIMIT  *5  *301\.5 .*REJECTED" || fail "no REJECTED row ($first_id)"
  quit_program
  grep -qF "[ibkr] order $first_id rejected: 201 Order rejected" "$work/stderr" &&
    fail "the first order took the first request id ($first_id)"
  grep -q "^\[ibkr\] order [0-9]* rejected: 201 Order rejected" "$work/stderr" ||
    fail "no rejection line ($first_id)"
  grep -qF "reading P&L updates ended early" "$work/stderr" &&
    fail "the refusal ended the P&L stream ($first_id)"
done

# A warning on an order that then works: one notice line, no rejection.
connect_against --scenario order-notices
enter_limit_order WARN 5 12.5
wait_for 15 screen_has "Sent: Order 1 submitted" || fail "the warned order was not sent"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_matches "WARN  *BUY  *LIMIT  *5  *12\.5 .*WORKING" || fail "the warned order is not working"

# An order TWS cancels before any openOrder (its price check) shows cancelled,
# and the order entry says why in place of "Sent:".
enter_limit_order CHECK 5 12.5
wait_for 15 screen_has "Cancelled: 202 Order Canceled - reason:The order price is" ||
  fail "the order entry did not show TWS's cancel: $(screen | grep -F "Order 2")"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_matches "CHECK  *BUY  *LIMIT  *5  *12\.5 .*CANCELLED" ||
  fail "the order TWS cancelled unconfirmed is not CANCELLED"
quit_program
grep -qF "rejected" "$work/stderr" && fail "a warning or a cancel was called a rejection"
grep -qxF "[ibkr] order 1 notice: 399 Order Message: BUY 5 WARN NASDAQ.NMS Warning: your order will not be placed at the exchange until 2026-12-16 09:30:00 US/Eastern" \
  "$work/stderr" || fail "the warning is not one notice line: $(grep -F "order 1" "$work/stderr")"
grep -qxF "[ibkr] order 2 notice: 202 Order Canceled - reason:The order price is outside of the allowable price limits" \
  "$work/stderr" || fail "no notice line with the cancel's reason: $(grep -F "order 2" "$work/stderr")"
echo "ok"
