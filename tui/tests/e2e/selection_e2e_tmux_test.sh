#!/usr/bin/env bash
# The built terminal in tmux against the fake dxTrade platform, whose orders
# and positions change on cue, and the fake TWS, whose position poll swaps
# the rows: every key acts on the order or position the trader chose,
# wherever pushes move its row, as the platform's record shows; a chosen row
# that has gone leaves nothing chosen; pushes alone neither move the
# highlight nor ask for quotes. Then q in the order entry while its order is
# under way: a letter, not a quit.
# Usage: selection_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <fake-tws> <source dir>
set -euo pipefail
binary=$1
fake=$2
fake_tws=$3
source_dir=$4

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-selection-e2e

store_fake_login
mkdir -p "$work/home"

start_program() {
  write_program_pane
  rm -f "$work/status"
  start_pane 200 50
  wait_for 15 screen_has "press c to connect" || fail "the program did not start"
  key c
}

quit_terminal() {
  key q
  ended_with 0
  tmx kill-session -t e2e
}

# A terminal connected to the dxTrade scenario $1 (the default hotkeys).
connect_dxtrade() {
  stop_fake
  rm -f "$work/requests"
  start_fake "$fake" 0 "$1" --record "$work/requests"
  mkdir -p "$work/appdata/quendrix"
  printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
  start_program
  wait_for 30 footer_has "Connected to dxtrade" || fail "no connection ($1)"
}

# The platform's orders and positions, on cue.
connect_book() {
  connect_dxtrade selection-pushes
  wait_for 15 screen_has "Orders (4)" || fail "no orders"
  wait_for 15 screen_has "Positions (2)" || fail "no positions"
}

recorded() { wait_for 15 requests_reached "$1" "$2"; }

cue() {
  curl -fsS -X POST "$fake_address/cue/$1" >/dev/null || fail "the cue $1 was not taken"
}



# Orders are newest first: 1003 XAUUSD, 1002 US30, 1001 GBPUSD, then the
# scenario's older MSFT order. Tab chooses the first row, j the next.
choose_order_1002() {
  key Tab
  wait_for 15 active_symbol_is XAUUSD || fail "Tab did not choose 1003"
  key j
  wait_for 15 active_symbol_is US30 || fail "j did not choose 1002"
  wait_for 15 highlight_has US30 || fail "the row of 1002 is not highlighted"
}

# Then x, !, Shift+X and b act on 1002 and its symbol US30, whatever $1
# (seen as $2) did to the rows; $3 is x's outcome.
keys_act_on_order_1002() {
  local pushed=$1 shown=$2 cancelled=$3
  connect_book
  choose_order_1002
  cue "$pushed"
  wait_for 15 screen_matches "$shown" || fail "$pushed was not shown"
  key x
  wait_for 15 footer_has "$cancelled" || fail "x after $pushed did not say \"$cancelled\""
  if [[ "$cancelled" == Cancelling* ]]; then
    recorded "DELETE /api/orders/cancel?" 1 || fail "no cancel after $pushed"
  fi
  sleep 0.3  # a cancel of another order would be recorded by now
  local cancels
  cancels=$(grep -a "^DELETE /api/orders/cancel?" "$work/requests" || true)
  [[ -z "$cancels" || "$cancels" == *"orderChainId=1002 "* && "$(wc -l <<<"$cancels")" == 1 ]] ||
    fail "x after $pushed cancelled another order: $cancels"
  key '!'
  wait_for 15 footer_has "Buy US30 ×1 @ 150.3 → " || fail "! after $pushed did not buy US30"
  wait_for 15 last_request_matches "POST /api/orders/single" '*"symbol":"US30"*' ||
    fail "! after $pushed: $(last_request_to "POST /api/orders/single")"
  key X
  wait_for 15 footer_has "No open position in US30" || fail "Shift+X after $pushed did not say so"
  [[ "$(requests_to "POST /api/positions/close")" == 0 ]] ||
    fail "Shift+X after $pushed closed a position: $(last_request_to "POST /api/positions/close")"
  key b
  wait_for 15 screen_has "Symbol US30" || fail "b after $pushed did not open on US30"
  wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
  key -l 7
  key Enter
  wait_for 15 screen_has "Sent: " || fail "the order entry after $pushed sent nothing"
  wait_for 15 last_request_matches "POST /api/orders/single" '*"symbol":"US30"*"quantity":7*' ||
    fail "b after $pushed: $(last_request_to "POST /api/orders/single")"
  key Escape
  wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
  quit_terminal
}

# cue | what shows it was drawn | x's outcome
order_cases=(
  "new-order|Orders \\(5\\)|Cancelling 1002"
  "old-order|Orders \\(5\\)|Cancelling 1002"
  "fill-1002|US30 .*FILLED|Order already FILLED"
  "fill-1001|GBPUSD .*FILLED|Cancelling 1002"
)
for case in "${order_cases[@]}"; do
  IFS='|' read -r pushed shown cancelled <<<"$case"
  keys_act_on_order_1002 "$pushed" "$shown" "$cancelled"
done

# Positions EURUSD +10000 and XAUUSD -2; j chooses the second row.
choose_xauusd() {
  key j
  wait_for 15 active_symbol_is XAUUSD || fail "j did not choose XAUUSD"
  wait_for 15 highlight_has XAUUSD || fail "the XAUUSD row is not highlighted"
}

# Then x and Shift+C act on XAUUSD (and $3 tells whether it is still held)
# whatever $1 (seen as $2) did to the rows.
keys_act_on_xauusd() {
  local pushed=$1 shown=$2 held=$3
  connect_book
  choose_xauusd
  cue "$pushed"
  wait_for 15 screen_matches "$shown" || fail "$pushed was not shown"
  key x
  if [[ "$held" == held ]]; then
    wait_for 15 footer_has "Closing XAUUSD" || fail "x after $pushed did not close XAUUSD"
    wait_for 15 last_request_matches "POST /api/positions/close" '*"positionCode":"POS-XAUUSD"*' ||
      fail "x after $pushed: $(last_request_to "POST /api/positions/close")"
    key C
    wait_for 15 footer_has "Close ½ XAUUSD: BUY 1 @ 150.3 → " || fail "Shift+C after $pushed"
    wait_for 15 last_request_matches "POST /api/orders/single" '*"symbol":"XAUUSD"*"orderSide":"BUY"*' ||
      fail "Shift+C after $pushed: $(last_request_to "POST /api/orders/single")"
  else
    wait_for 15 footer_has "No position selected — use ↑↓ to select" ||
      fail "x after $pushed did not say nothing is chosen"
    key C
    wait_for 15 footer_has "No open position in XAUUSD" || fail "Shift+C after $pushed"
    ! highlighted >/dev/null || fail "a row is highlighted after XAUUSD went: $(highlighted)"
  fi
  sleep 0.3
  [[ "$(requests_to "POST /api/positions/close")" == "$([[ $held == held ]] && echo 1 || echo 0)" ]] ||
    fail "x after $pushed closed another position: $(grep -a positions/close "$work/requests")"
  [[ "$(requests_to "POST /api/orders/single")" == "$([[ $held == held ]] && echo 1 || echo 0)" ]] ||
    fail "Shift+C after $pushed traded another symbol: $(grep -a orders/single "$work/requests")"
  quit_terminal
}

position_cases=(
  "position-in-front|Positions \\(3\\)|held"
  "positions-reordered|^│XAUUSD +-2 |held"
  "xauusd-closed|Positions \\(1\\)|gone"
)
for case in "${position_cases[@]}"; do
  IFS='|' read -r pushed shown held <<<"$case"
  keys_act_on_xauusd "$pushed" "$shown" "$held"
done

# The trader's own keys: the cancel's push moves 1002 to the top, the
# order's push puts the new order there; the second key still acts on 1002.
connect_book
choose_order_1002
key x
wait_for 15 screen_matches "US30 .*CANCELLED" || fail "the cancel of 1002 was not pushed"
key x
wait_for 15 footer_has "Order already CANCELLED" || fail "the second x did not act on 1002"
sleep 0.3
[[ "$(requests_to "DELETE /api/orders/cancel?.*orderChainId=1002 ")" == 1 &&
  "$(requests_to "DELETE /api/orders/cancel?")" == 1 ]] ||
  fail "x twice: $(grep -a orders/cancel "$work/requests")"
key '!'
wait_for 15 screen_has "Orders (5)" || fail "the first order was not pushed"
key '!'
wait_for 15 screen_has "Orders (6)" || fail "the second order was not pushed"
[[ "$(grep -ac '^POST /api/orders/single .*"symbol":"US30"' "$work/requests")" == 2 ]] ||
  fail "! twice: $(grep -a orders/single "$work/requests")"
quit_terminal

# Nothing pressed while 60 order updates re-sort the table: the highlight
# stays on 1002, no quote is asked for, and x then cancels 1002.
connect_book
choose_order_1002
subscriptions=$(requests_to "PUT /api/marketdata")
cue order-stream
until screen_has STREAMEND; do
  highlight_has US30 || fail "the highlight left 1002 during the pushes: $(highlighted || echo none)"
  ((SECONDS < 120 * e2e_wait_scale)) || fail "the order stream did not end"
  sleep 0.1
done
highlight_has US30 || fail "the highlight left 1002: $(highlighted || echo none)"
active_symbol_is US30 || fail "the active symbol changed"
[[ "$(requests_to "PUT /api/marketdata")" == "$subscriptions" ]] ||
  fail "pushes asked for quotes: $(grep -a marketdata "$work/requests" | tail -n 3)"
key x
wait_for 15 footer_has "Cancelling 1002" || fail "x after the stream did not cancel 1002"
quit_terminal

# IBKR: the 10 s position poll swaps MES and QM; b opens on QM all the same,
# and as QM is a future there, whose order would go out as a stock of that
# symbol, nothing reaches TWS and the entry says why.
port=$((20000 + $$ % 20000))
stop_fake
rm -f "$work/requests"
start_fake "$fake_tws" --port "$port" --scenario positions-reorder --record "$work/requests"
write_ibkr_config "127.0.0.1:$port"
start_program
wait_for 30 footer_has "Connected to ibkr" || fail "no connection to TWS"
wait_for 15 screen_has "Positions (2)" || fail "no positions from TWS"
# Whichever row QM is on by now, j reaches it.
key j
wait_for 15 active_symbol_is QM || {
  key j
  wait_for 15 active_symbol_is QM
} || fail "j did not choose QM"
first_position() { screen | grep -aoE '^│(MES|QM) ' | head -n 1; }
before=$(first_position)
swapped() { [[ "$(first_position)" != "$before" ]]; }
# The poll comes every 10 s: wait for the next one to swap the rows.
wait_for 30 swapped || fail "the poll did not swap the positions"
highlight_has QM || fail "the highlight left QM: $(highlighted || echo none)"
key b
wait_for 15 screen_has "Symbol QM" || fail "b after the poll did not open on QM"
wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
key -l 1
key Tab
wait_for 15 screen_has "Price ▌" || fail "Tab did not reach the price"
key -l 70.5
wait_for 15 screen_has "Price 70.5▌" || fail "the price was not typed"
key Enter
wait_for 15 screen_has "QM is a future here; orders go out as US stocks — nothing sent" ||
  fail "the order entry on the QM future did not refuse"
sleep 0.3  # an order sent would be recorded by now
! grep -q "^3|" "$work/requests" || fail "TWS received an order: $(grep "^3|" "$work/requests")"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
quit_terminal

# q typed into the order entry while its order is under way is a letter: the
# program runs on and the dialog shows the order's answer. Typed 0.3 s after
# Enter, and in the same write as Enter.
for typed in "after:qcom" "with:qqq"; do
  IFS=: read -r when letters <<<"$typed"
  connect_dxtrade late-order-answers
  wait_for 15 screen_has "AAPL" || fail "no position"
  pid=$(program_pid) || fail "no program process"
  key j
  wait_for 15 active_symbol_is AAPL || fail "j did not choose AAPL"
  key b
  wait_for 15 screen_has "Symbol AAPL" || fail "b did not open on AAPL"
  wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
  key -l 3
  wait_for 15 screen_has "Qty 3▌" || fail "the quantity was not typed"
  if [[ "$when" == after ]]; then
    key Enter
    sleep 0.3
    key -l "$letters"
  else
    key -l $'\r'"$letters"
  fi
  if ! wait_for 30 screen_has "Sent: "; then
    ended "$pid" && fail "q typed into the order entry ended the program ($typed)"
    fail "no answer shown in the order entry ($typed)"
  fi
  ended "$pid" && fail "q typed into the order entry ended the program ($typed)"
  screen_has "Order Entry" || fail "the order entry closed ($typed)"
  key Escape
  wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
  quit_terminal
done
echo ok
