#!/usr/bin/env bash
# The built terminal in tmux against the fake TWS, whose open orders are the
# trader's own MSFT BUY 7 and TWS client 7's NVDA SELL 3, both order 530, and
# whose positions are an ES future and AAPL shares, checking what TWS
# received: both orders are listed; x refuses the other client's order and
# cancels our own; an order entered from the future's row sends nothing and
# says why; an order just placed is listed on top.
# Usage: ibkr_order_identity_e2e_tmux_test.sh <quendrix-tui> <fake-tws>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-order-identity
mkdir -p "$work/home"

start_fake "$fake_tws" --port 0 --scenario other-client-orders --next-valid-id 531 \
  --record "$work/requests"
write_ibkr_config "$fake_address"
write_program_pane
start_pane 160 40
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to ibkr" || fail "no connection to TWS"
wait_for 15 screen_has "Orders (2)" || fail "not both orders 530 are listed"
screen_matches "│MSFT .*BUY" || fail "our MSFT order is not listed"
screen_matches "│NVDA .*SELL" || fail "client 7's NVDA order is not listed"

# The orders came in one read, ours first: the one known last is on top.
key Tab
wait_for 15 active_symbol_is NVDA || fail "Tab did not choose the NVDA order"
key x
wait_for 15 footer_has "Order 530 of TWS client 7 — cancel it where it was placed" ||
  fail "x on client 7's order did not refuse"
sleep 0.3  # a cancel sent would be recorded by now
[[ "$(requests_to "4|")" == 0 ]] || fail "TWS received a cancel: $(last_request_to "4|")"
key j
wait_for 15 active_symbol_is MSFT || fail "j did not choose our MSFT order"
key x
wait_for 15 footer_has "Cancelling 530" || fail "x on our order did not cancel it"
wait_for 15 requests_reached "4|1|530|" 1 || fail "TWS received no cancel of 530"

# The ES future's row: its order would go out as a stock of that symbol.
key Tab
wait_for 15 active_symbol_is ES || fail "Tab did not choose the ES position"
key s
wait_for 15 screen_has "Symbol ES" || fail "s did not open on ES"
wait_for 15 screen_has "Qty ▌" || fail "s did not focus the quantity"
key -l 1
key Tab
wait_for 15 screen_has "Price ▌" || fail "Tab did not reach the price"
key -l 5000
wait_for 15 screen_has "Price 5000▌" || fail "the price was not typed"
key Enter
wait_for 15 screen_has "ES is a future here; orders go out as US stocks — nothing sent" ||
  fail "the order entry on the ES future did not refuse"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"

# A stock's row: the order goes out, and shows above the older ones.
key j
wait_for 15 active_symbol_is AAPL || fail "j did not choose AAPL"
key b
wait_for 15 screen_has "Symbol AAPL" || fail "b did not open on AAPL"
wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
key -l 8
key Tab
wait_for 15 screen_has "Price ▌" || fail "Tab did not reach the price"
key -l 149.5
wait_for 15 screen_has "Price 149.5▌" || fail "the price was not typed"
key Enter
wait_for 15 screen_has "Sent: Order 531 submitted" || fail "the AAPL order was not sent"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_has "Orders (3)" || fail "the placed order is not listed"
wait_for 15 last_request_matches "3|" '3|531|*|AAPL|STK|*' && [[ "$(requests_to "3|")" == 1 ]] ||
  fail "TWS received: $(grep "^3|" "$work/requests")"
# The first row under the orders table's column titles.
first_order_row() { screen | sed -n '/Orders (3)/,$p' | sed -n 3p; }
newest_on_top() { [[ "$(first_order_row)" =~ ^│AAPL\ +BUY\ +LIMIT\ +8(\.0)?\  ]]; }
wait_for 15 newest_on_top || fail "the order just placed is not the first row: $(first_order_row)"
key q
ended_with 0
echo ok
