#!/usr/bin/env bash
# The built program against the fake TWS program managing two paper accounts,
# DU111 and DU222, each with positions, figures, P&L and a resting order of
# its own: a configured account TWS does not manage fails the connect and
# reads nothing; the orders table lists only the current account's orders; an
# account switch moves the header, the figures, the positions, the orders
# and the P&L subscription to the new account, an order placed there shows,
# and r keeps header and rows of one account; the order log labels each
# order with its own account.
# Usage: ibkr_accounts_e2e_tmux_test.sh <quendrix-tui binary> <fake-tws binary>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-accounts
mkdir -p "$work/home"

start_fake "$fake_tws" --port 0 --scenario two-accounts --accounts DU111,DU222 \
  --record "$work/requests"

# A new program whose configuration names the account $1 (none when empty).
start_program() {
  tmx kill-server >/dev/null 2>&1 || true
  write_ibkr_config "$fake_address"
  if [[ -n "$1" ]]; then
    printf '[account]\nid = "%s"\n' "$1" >>"$work/appdata/quendrix/config.toml"
  fi
  cat >"$work/pane.sh" <<SH
"$binary" 2>"$work/stderr"
echo "exit=\$?" >"$work/status"
exec sleep 120
SH
  rm -f "$work/status"
  start_pane 220 40
  wait_for 15 screen_has "press c to connect" || fail "no start screen"
}

requested() { grep -qE "$1" "$work/requests" 2>/dev/null; }

# A configured account TWS does not manage: the connect fails naming it and
# the accounts TWS manages, and nothing is read or subscribed.
start_program DU999
key c
wait_for 15 footer_has "Connection failed:" || fail "the connect to an unmanaged account did not fail"
footer_has "DU999" || fail "the failure does not name the configured account"
footer_has "DU111, DU222" || fail "the failure does not name the accounts TWS manages"
header_has " DISCONNECTED" || fail "not disconnected after the failed connect"
wait_for 15 requested "^17\|" || fail "the accounts were not asked for"
! requested "^(61|62|16|92)\|" || fail "the failed connect read or subscribed: $(cat "$work/requests")"
key q
ended_with 0

# The first account: only its own orders are listed.
start_program ""
key c
wait_for 15 footer_has "Connected to ibkr" || fail "no connection"
header_has "DU111  PAPER" || fail "not on DU111: $(screen | head -1)"
wait_for 15 screen_has "Equity 99500.00" || fail "no DU111 figures"
wait_for 15 screen_has "Open P&L 120.50" || fail "no DU111 P&L"
screen_has "Positions (1)" || fail "DU111 has one position"
screen_matches "AAPL  *100 " || fail "no AAPL position"
screen_has "Orders (1)" || fail "another account's order is listed under DU111"
screen_matches "AAPL  *BUY  *LIMIT  *10  *145 " || fail "no DU111 order"
! screen_has "NVDA" || fail "DU222's rows are shown under DU111"

# The switch: header, figures, P&L, positions and orders all become DU222's.
key a
wait_for 15 screen_has "Switch Account" || fail "a did not open the account switcher"
key j
key Enter
wait_for 15 header_has "DU222  PAPER" || fail "the header stayed on the old account: $(screen | head -1)"
wait_for 15 screen_has "Equity 55500.00" || fail "no DU222 figures"
wait_for 15 screen_has "Open P&L -33.25" || fail "the P&L did not move to DU222"
wait_for 15 screen_has "Positions (2)" || fail "DU222 has two positions"
screen_matches "NVDA  *30 " || fail "no NVDA position"
screen_matches "TSLA  *-15 " || fail "no TSLA position"
wait_for 15 screen_has "Orders (1)" || fail "the orders are not DU222's"
screen_matches "NVDA  *SELL  *LIMIT  *9  *245 " || fail "no DU222 order"
! screen_has "AAPL" || fail "DU111's rows stayed after the switch"
requested "^92\|[0-9]+\|DU222\|" || fail "no P&L subscription for DU222"
requested "^93\|" || fail "the P&L subscription of DU111 was not cancelled"

# An order on the new account shows as a row of it.
enter_limit_order MSFT 7 412.35
wait_for 15 screen_has "Sent: Order 1 submitted" || fail "the order was not sent"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_has "Orders (2)" || fail "the order placed on DU222 is not listed"
screen_matches "MSFT  *BUY  *LIMIT  *7  *412\.35 " || fail "no MSFT row"
IFS='|' read -r -a order < <(grep "^3|" "$work/requests" | head -n 1)
[[ "${order[23]}" == "DU222" ]] || fail "the order went to ${order[23]}"

# r reads DU222 again: header and rows stay one account's.
key r
wait_for 15 footer_has "Refreshed" || fail "no refresh"
header_has "DU222  PAPER" || fail "r moved the header: $(screen | head -1)"
screen_has "Positions (2)" || fail "r changed the positions"
screen_matches "NVDA  *30 " || fail "no NVDA position after r"
! screen_has "AAPL" || fail "r showed DU111's rows under DU222"
screen_has "Orders (2)" || fail "r changed the orders"

key d
wait_for 15 footer_has "Disconnected" || fail "no disconnect"
key q
ended_with 0

# Each order is logged under its own account, whichever was current.
db="$work/home/.local/share/quendrix/orders.db"
labels() { sqlite3 "$db" "select distinct order_id || '=' || account_id from orders order by 1" 2>/dev/null; }
logged() { [[ "$(labels | tr '\n' ' ')" == "1=DU222 7=DU111 9=DU222 " ]]; }
wait_for 15 logged || fail "the order log labels: $(labels | tr '\n' ' ')"
echo "ok"
