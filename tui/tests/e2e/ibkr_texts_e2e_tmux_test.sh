#!/usr/bin/env bash
# The built program at 80 columns against the fake TWS program, on what the
# lines say about IBKR: a market order's limit reads "--", the price hotkeys
# say IBKR gives no quotes (before and after r), and x and close_position on
# a position say it is closed with an order from s/b; nothing is sent.
# Usage: ibkr_texts_e2e_tmux_test.sh <quendrix-tui binary> <fake-tws binary>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-texts
mkdir -p "$work/home"

start_fake "$fake_tws" --port 0 --scenario market-order --accounts DU1234567 \
  --record "$work/requests"
write_ibkr_config "$fake_address"
cat >>"$work/appdata/quendrix/config.toml" <<TOML

[[hotkeys]]
key = "Shift+!"
action = "limit_buy"

[[hotkeys]]
key = "Shift+C"
action = "close_half"

[[hotkeys]]
key = "Shift+X"
action = "close_position"

[[hotkeys]]
key = "Alt+7"
action = "mark"
TOML
write_program_pane
start_pane 80 24
wait_for 15 screen_has "press c to connect" || fail "no start screen"
key c
wait_for 15 footer_has "Connected to ibkr" || fail "no connection"
wait_for 15 screen_has "NVDA" || fail "the market order did not arrive"

# At 80 columns the Type column cuts MARKET (a text, not a figure).
screen_matches "NVDA +SELL +MARK[A-Z]* +3 +-- " || fail "the market order shows a limit: $(screen | grep NVDA)"
screen_matches "AAPL +BUY +LIMIT +10 +145 " || fail "the limit order's figures: $(screen | grep 'AAPL .*BUY')"

key j
wait_for 15 screen_has "  MSFT  no quote" || fail "MSFT did not become active"

# The key's outcome, $2, is what the footer says next; Alt+7 (an action the
# terminal does not know) writes a footer of its own first.
key_says() {
  key M-7
  wait_for 15 footer_has "Unknown hotkey action: mark" || fail "no marker before $1"
  key "$1"
  wait_for 15 status_has "$2" || fail "$1 did not say \"$2\": $(screen | tail -n 3)"
}
no_quotes="IBKR gives no quotes here — price hotkeys do not work on IBKR"
key_says '!' "$no_quotes"
key_says C "$no_quotes"
key r
wait_for 15 footer_has "Refreshed" || fail "no refresh"
key_says '!' "$no_quotes"
closed_by_order="Close error: IBKR positions are closed with a sell (or buy) order from s/b — MSFT not closed"
key_says x "$closed_by_order"
key_says X "$closed_by_order"
! grep -q "^3|" "$work/requests" || fail "an order went out: $(grep "^3|" "$work/requests")"

key q
ended_with 0
echo ok
