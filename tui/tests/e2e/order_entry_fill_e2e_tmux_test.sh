#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, which quotes EURUSD,
# XAUUSD and ZERO by figures of their own: the order entry's price, filled
# from the quote, follows the symbol and the side (what the platform receives
# is the new symbol's price, or nothing while there is none), carries the
# quote's own decimals, is never filled from a figure of 0 or below, nor from
# the quotes of an ended stream, where a typed price still goes out.
# Usage: order_entry_fill_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-fill-e2e

start_fake "$fake" 0 symbol-quotes --record "$work/requests"
mkdir -p "$work/home" "$work/appdata/quendrix"
printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
store_fake_login

write_program_pane
start_pane 160 45
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "MSFT" || fail "no working order from the snapshot"

orders_placed() { grep -ac '^POST /api/orders/single ' "$work/requests" 2>/dev/null || true; }
placed_order() { grep -a '^POST /api/orders/single ' "$work/requests" | tail -n 1; }
# The last order the platform received is order $1 (counted from 1) and
# holds each of the texts after it.
order_received() {
  local count=$1 text
  shift
  [[ "$(orders_placed)" == "$count" ]] || return 1
  for text in "$@"; do [[ "$(placed_order)" == *"$text"* ]] || return 1; done
}
received() {
  wait_for 15 order_received "$@" ||
    fail "order $1 is not $(printf '[%s] ' "${@:2}"): $(grep -a '^POST /api/orders/single ' "$work/requests")"
}

# Opens the order entry with key $1 on an empty symbol, types the symbol $2
# and leaves it for the quantity: that subscribes $2, whose quote the dialog
# then shows as $3.
open_with_symbol() {
  key "$1"
  wait_for 15 screen_has "Symbol ▌" || fail "$1 did not open an empty order entry"
  key -l "$2"
  wait_for 15 screen_has "Symbol $2▌" || fail "the symbol $2 was not typed"
  key Tab
  wait_for 15 screen_has "Qty ▌" || fail "Tab did not move to the quantity"
  wait_for 15 screen_has "$3" || fail "no quote for $2 in the order entry"
}
# From the quantity back to the symbol $1, replaced by $2.
replace_symbol() {
  key BTab
  wait_for 15 screen_has "Symbol $1▌" || fail "Shift+Tab did not go back to the symbol"
  key -N ${#1} BSpace
  key -l "$2"
  wait_for 15 screen_has "Symbol $2▌" || fail "the symbol $1 was not replaced by $2"
}
close_order_entry() {
  key Escape
  wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
}

# s on EURUSD fills its bid; the symbol replaced by XAUUSD, whose quote is
# not known yet, takes that price back: Enter sends nothing. Its quote, once
# subscribed, fills the price, and that is what the platform receives.
open_with_symbol s EURUSD "Bid 1.08"
key -l 1000
wait_for 15 screen_has "Price 1.08" || fail "the price was not filled from EURUSD's bid"
replace_symbol EURUSD XAUUSD
key Enter
wait_for 15 screen_has_any "Enter valid price" '"orderId"' || fail "Enter had no outcome"
[[ "$(orders_placed)" == 0 ]] || fail "the platform received an order at EURUSD's price: $(placed_order)"
screen_has "Enter valid price" || fail "no refusal of the price taken back"
key Tab
wait_for 15 screen_has "Qty 1000▌" || fail "Tab did not move to the quantity"
wait_for 15 screen_has "Bid 2331.05" || fail "no quote for XAUUSD in the order entry"
key Tab
wait_for 15 screen_has "Price 2331.05▌" || fail "the price was not filled from XAUUSD's bid"
key Enter
received 1 '"symbol":"XAUUSD"' '"limitPrice":2331.05,"orderSide":"SELL"' '"quantity":-1000,'
close_order_entry

# b on XAUUSD fills its ask; replaced by EURUSD, whose quote is known, the
# price is EURUSD's ask with all its decimals.
key b
wait_for 15 screen_has "Symbol ▌" || fail "b did not open an empty order entry"
key -l XAUUSD
wait_for 15 screen_has "Symbol XAUUSD▌" || fail "the symbol XAUUSD was not typed"
key Tab
wait_for 15 screen_has "Price 2331.45 " || fail "the price was not filled from XAUUSD's ask"
key -l 2
replace_symbol XAUUSD EURUSD
wait_for 15 screen_has "Price 1.08467 " || fail "the price did not follow the symbol to EURUSD"
key Enter
received 2 '"symbol":"EURUSD"' '"limitPrice":1.08467,"orderSide":"BUY"' '"quantity":2,'

# The side flipped to SELL takes the ask back and fills the bid.
key Tab
wait_for 15 screen_has "Qty 2▌" || fail "Tab did not move to the quantity"
key Tab Tab Right
wait_for 15 screen_has "Price 1.08447 " || fail "the price did not follow the side"
key Enter
received 3 '"symbol":"EURUSD"' '"limitPrice":1.08447,"orderSide":"SELL"' '"quantity":-2,'
close_order_entry

# A quote of 0 (bid and ask) and -1 (last) fills nothing.
open_with_symbol b ZERO "Bid 0  "
key -l 1
key Tab
wait_for 15 screen_has "Price ▌" || fail "the price was filled from a quote of 0 or below"
close_order_entry

# The push channel goes: its quotes stay on screen, frozen, and fill nothing;
# a typed price still goes out.
kill -USR1 "$fake_pid"
wait_for 15 header_has " STREAM ENDED" || fail "the reset push channel was not reported"
open_with_symbol b EURUSD "Ask 1.08"
key -l 5
key Tab
wait_for 15 screen_has "Price ▌" || fail "the price was filled from the ended stream's quote"
key -l 1.085
wait_for 15 screen_has "Price 1.085▌" || fail "the price was not typed"
key Enter
received 4 '"symbol":"EURUSD"' '"limitPrice":1.085,"orderSide":"BUY"' '"quantity":5,'
close_order_entry

key q
ended_with 0
echo ok
