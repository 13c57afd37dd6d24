#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, driven in tmux, on
# what the platform receives from the quote-priced keys: nothing from quotes
# of 0 or -1; a limit_sell at the quote plus its offset at their decimals;
# no quantity past the exact bound, neither configured nor typed; nothing
# from the frozen quotes of an ended stream while a close still goes out;
# and q typed during an order answered late quits once the answer came.
# Usage: hotkey_orders_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-hotkeys-e2e

store_fake_login
mkdir -p "$work/home"

# The platform of scenario $1, and a connected terminal on its AAPL position
# with the quote line showing the ask $2.
connect_quoted() {
  stop_fake
  rm -f "$work/requests"
  start_fake "$fake" 0 "$1" --record "$work/requests"
  mkdir -p "$work/appdata/quendrix"
  cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"

[[hotkeys]]
key = "Shift+!"
action = "limit_buy"

[[hotkeys]]
key = "Alt+1"
action = "limit_sell"
price_offset = 0.05

[[hotkeys]]
key = "Shift+C"
action = "close_half"

[[hotkeys]]
key = "Shift+X"
action = "close_position"

[[hotkeys]]
key = "Alt+8"
action = "limit_sell"
price_offset = -2400.0

[[hotkeys]]
key = "Alt+9"
action = "limit_buy"
quantity = 1e25

[[hotkeys]]
key = "Alt+7"
action = "mark"
TOML
  write_program_pane
  rm -f "$work/status"
  start_pane 160 45
  wait_for 15 screen_has "press c to connect" || fail "the program did not start"
  key c
  wait_for 30 footer_has "Connected to dxtrade" || fail "no connection ($1)"
  wait_for 15 screen_has "AAPL" || fail "no position ($1)"
  key j
  wait_for 15 screen_has "Ask $2" || fail "no quote line for AAPL ($1)"
}

quit_terminal() {
  key q
  ended_with 0
  tmx kill-session -t e2e
}

requests_to() { grep -ac "^$1 " "$work/requests" 2>/dev/null || true; }
# The key's outcome, $2, is what the footer says next. Alt+7 (an action the
# terminal does not know) writes a footer of its own first, so that a footer
# left by the key before is never taken for this key's.
key_says() {
  key M-7
  wait_for 15 footer_has "Unknown hotkey action: mark" || fail "no marker before $1"
  key "$1"
  wait_for 15 footer_has "$2" || fail "$1 did not say \"$2\""
}

# Quotes of zero and below are no quotes: nothing is priced from them.
for scenario in "zero-quotes 0.00" "negative-quotes -1.00"; do
  read -r name ask <<<"$scenario"
  connect_quoted "$name" "$ask"
  key_says '!' "No quote for AAPL — press r"
  key_says M-1 "No quote for AAPL — press r"
  key_says C "No quote for AAPL — press r"
  [[ "$(requests_to "POST /api/orders/single")" == 0 ]] ||
    fail "an order went out from the quote of $name: $(grep -a orders/single "$work/requests")"
  quit_terminal
done

connect_quoted gold-quotes 2331.45
# The bid plus the offset at their two decimals, shown as sent.
key M-1
wait_for 15 footer_has "Sell AAPL ×1 @ 2331.1 → " || fail "no limit_sell at 2331.1"
sent=$(grep -a '^POST /api/orders/single ' "$work/requests" | tail -n 1)
[[ "$sent" == *'"limitPrice":2331.1,'* ]] || fail "the platform received another price: $sent"
orders_before=$(requests_to "POST /api/orders/single")
key_says M-8 "Limit price -68.95 for AAPL is not above zero — nothing sent"
key_says M-9 "Order quantity 1e+25 is above 9007199254740991, the largest sent exactly — nothing sent"
# Typed in the order entry: the quantity is refused before anything is sent.
key b
wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
wait_for 15 screen_has "Qty ▌" || fail "b did not focus the quantity"
key -l 9999999999999999999999999
wait_for 15 screen_has "Qty 9999999999999999999999999▌" || fail "the quantity was not typed"
key Enter
wait_for 15 screen_has "Quantity above 9007199254740991 cannot be sent exactly" ||
  fail "the typed quantity past the bound was not refused"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
[[ "$(requests_to "POST /api/orders/single")" == "$orders_before" ]] ||
  fail "an order went out past a refusal: $(grep -a orders/single "$work/requests" | tail -n 1)"

# The push channel goes: the quotes on screen freeze, and nothing is priced
# from them; closing the position still works.
kill -USR1 "$fake_pid"
wait_for 15 header_has " STREAM ENDED" || fail "the reset push channel was not shown"
stale="Stream ended: quotes are stale — press d, then c to reconnect"
key_says '!' "$stale"
key_says M-1 "$stale"
key_says C "$stale"
[[ "$(requests_to "POST /api/orders/single")" == "$orders_before" ]] ||
  fail "an order went out from an ended stream: $(grep -a orders/single "$work/requests" | tail -n 1)"
key X
wait_for 15 footer_has "Closing AAPL" || fail "close_position on an ended stream did not close"
[[ "$(requests_to "POST /api/positions/close")" == 1 ]] || fail "the platform received no close"
quit_terminal

# q typed while the order is under way: the order gets its answer, then the
# program quits.
connect_quoted late-order-answers 150.30
pid=$(program_pid) || fail "no program process"
key '!'
order_sent() { [[ "$(requests_to "POST /api/orders/single")" == 1 ]]; }
wait_for 15 order_sent || fail "the hotkey order did not go out"
key q
# The answer comes 5 s after the request: until then the call is under way.
sleep 1
ended "$pid" && fail "the program ended before the order's answer"
ended_with 0
echo ok
