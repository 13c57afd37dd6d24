#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform holding FX figures of
# many digits: the tables, the quote line, the hotkey legend, the order entry
# and the status lines show each figure as held or sent; and at 80 columns a
# hotkey order the platform refuses for margin reads with its whole reason.
# Usage: fx_figures_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-fx-figures-e2e

start_fake "$fake" 0 fx-figures --record "$work/requests"
mkdir -p "$work/home" "$work/appdata/quendrix"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"

[[hotkeys]]
key = "Shift+!"
action = "limit_buy"
quantity = 0.5

[[hotkeys]]
key = "Alt+1"
action = "limit_sell"
quantity = 2.75

[[hotkeys]]
key = "Shift+C"
action = "close_half"
TOML
store_fake_login

# The active-symbol line, under the header and the metrics box.
active_line() { screen | sed -n 6p; }
active_is() { [[ "$(active_line)" == "  $1  "* ]]; }
# Moves the positions' selection down until $1 is the active symbol.
select_position() {
  local tries
  for tries in 1 2 3 4; do
    key j
    wait_for 5 active_is "$1" && return 0
  done
  fail "no position of $1 to select"
}
last_order() { grep -a '^POST /api/orders/single ' "$work/requests" | tail -n 1; }

write_program_pane
start_pane 120 30
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "GBPUSD" || fail "the FX rows did not arrive"
wait_for 15 screen_matches "GBPUSD .*SELL .*LIMIT" || fail "the FX orders did not arrive"

screen_matches "EURUSD +BUY +LIMIT +0\.25 +1\.08467 " || fail "the order of 0.25 at 1.08467 is not shown so"
screen_matches "EURUSD +BUY +LIMIT +1 +1\.08412 " || fail "the order at 1.08412 is not shown so"
screen_matches "GBPUSD +SELL +LIMIT +1 +1\.2765 " || fail "the GBPUSD limit 1.2765 is not shown so"
screen_matches "EURUSD +0\.01 .* 1\.08412 " || fail "the position of 0.01 is not shown so"
screen_matches "GBPUSD +3 .* 1\.2761 " || fail "the position of 3 is not shown so"

select_position EURUSD
wait_for 15 screen_has "Bid 1.08457  Ask 1.08467" || fail "the quote line does not show the spread"
[[ "$(active_line)" == *"S-!:buy×0.5  M-1:sell×2.75"* ]] ||
  fail "the legend shows other quantities: $(active_line)"

key '!'
wait_for 15 footer_has "Buy EURUSD ×0.5 @ 1.08467 → " || fail "the buy of 0.5 is not shown as sent"
[[ "$(last_order)" == *'"quantity":0.5,'* && "$(last_order)" == *'"limitPrice":1.08467'* ]] ||
  fail "the platform received another order: $(last_order)"

# The order entry's quote line and filled price, at the instrument's digits.
key b
wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
wait_for 15 screen_has "Price 1.08467" || fail "the order entry did not fill 1.08467"
screen_has "EURUSD  Bid 1.08457  Ask 1.08467" || fail "the order entry's quote line rounds"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"

select_position GBPUSD
wait_for 15 screen_has "Bid 1.2764  Ask 1.2766" || fail "no GBPUSD quote"
key C
wait_for 15 footer_has "Close ½ GBPUSD: SELL 1.5 @ 1.2764 → " || fail "the half-close is not shown as sent"
[[ "$(last_order)" == *'"quantity":-1.5,'* || "$(last_order)" == *'"quantity":1.5,'* ]] ||
  fail "the half-close went out as another quantity: $(last_order)"

# At 80 columns the platform's reason is read whole, before its address.
# Narrowing cuts the table's top border off; the redraw for 80 columns closes it.
window_width_is() { [[ "$(tmx display-message -p -t e2e '#{window_width}')" == "$1" ]]; }
table_top_closed() { [[ "$(screen | sed -n 7p)" == *"┐" ]]; }
tmx resize-window -t e2e -x 80 -y 24
wait_for 15 window_width_is 80 || fail "the window did not narrow"
wait_for 15 table_top_closed || fail "no redraw at 80 columns"
key M-1
wait_for 15 status_has "Sell error: HTTP error: HTTP 400: " || fail "the refusal was not shown"
status_has "Not enough margin: the order needs 3510.38 USD and 2000.00 USD is available" ||
  fail "the refusal's reason is not on screen at 80 columns: $(screen | tail -n 4)"
status_has "(from $fake_address/api/orders/single)" || fail "the refusal names no address"

key q
ended_with 0
echo ok
