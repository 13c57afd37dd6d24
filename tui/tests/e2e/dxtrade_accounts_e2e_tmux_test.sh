#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform (paper accounts
# 4411002 and 4411003, live 5500001), driven in tmux, on which account each
# order, cancel and close the platform receives names: a configured account
# the platform refuses or does not list fails the connect; a push that makes
# a live account current ends the session, one that leaves no account
# current lets nothing out and shows no account's figures; during a switch
# nothing goes out until the platform shows the new account, whose header
# ends the "Switching to" notice, the left account's late orders are not
# listed under it, and a switch naming the account as a JSON number is
# followed. The switcher's highlight stays on its account when the list is
# pushed in another order, and an "Allow live" saved while connected waits
# for the next connect.
# Usage: dxtrade_accounts_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-dx-accounts-e2e

store_fake_login
mkdir -p "$work/home"

live_guard="live account guard: account %s is not a paper account (paperMoney=Some(false)). Set allow_live = true to trade on live accounts."

# The platform of scenario $1 and the terminal, not yet connected, with the
# configuration's [account] table holding $2 (nothing when empty).
start_session() {
  stop_fake
  rm -f "$work/requests"
  start_fake "$fake" 0 "$1" --record "$work/requests"
  mkdir -p "$work/appdata/quendrix"
  printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
  [[ -z "${2:-}" ]] || printf '\n[account]\n%s\n' "$2" >>"$work/appdata/quendrix/config.toml"
  write_program_pane
  rm -f "$work/status"
  start_pane 220 45
  wait_for 15 screen_has "press c to connect" || fail "the program did not start ($1)"
}

# Connected on 4411002 with its AAPL position listed.
connect_on_4411002() {
  key c
  wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
  wait_for 15 header_has "4411002  PAPER" || fail "not on 4411002"
  wait_for 15 screen_has "AAPL" || fail "no position"
}

quit_terminal() {
  key q
  ended_with 0
  tmx kill-session -t e2e
}

# Requests for $1 (method and path), with a query or without.
requests_to() { grep -acE "^$1[ ?]" "$work/requests" 2>/dev/null || true; }
last_request_to() { grep -aE "^$1[ ?]" "$work/requests" | tail -n 1; }
no_screen_has() { ! screen_has "$1"; }
nothing_traded() {
  local kind
  for kind in "POST /api/prospectiveMetrics/orders/single" "POST /api/orders/single" \
    "DELETE /api/orders/cancel" "POST /api/positions/close"; do
    [[ "$(requests_to "$kind")" == 0 ]] || fail "$1: $(last_request_to "$kind")"
  done
}

# A limit order for EURUSD typed in the order entry (its price the quote's
# when the entry filled one in) is refused with $1.
order_refused_with() {
  type_symbol_and_quantity EURUSD 1000
  wait_for 15 screen_matches "Price [0-9.]*▌" || fail "Tab did not move to the price"
  if screen_has "Price ▌"; then key -l 1.08; fi
  wait_for 15 screen_matches "Price [0-9.]+▌" || fail "no price"
  key Enter
  wait_for 15 screen_has "$1" || fail "the order was not refused with \"$1\""
  key Escape
  wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
}

# A configured account that the platform refuses to switch to, or does not
# list, fails the connect naming it and the platform's answer.
start_session three-accounts 'id = "5500001"'
key c
wait_for 30 footer_has "Connection failed: config error: account.id 5500001 was refused by the platform: HTTP 403: " ||
  fail "a refused switch to the configured account did not fail the connect"
header_has " DISCONNECTED" || fail "the refused connect left a session"
quit_terminal
start_session three-accounts 'id = "4411009"'
key c
wait_for 30 footer_has "Connection failed: config error: account.id 4411009 is not among the platform's accounts (4411002, 4411003, 5500001)" ||
  fail "an unknown configured account did not fail the connect"
[[ "$(requests_to "POST /api/accounts/switch")" == 0 ]] || fail "a switch to an unknown account went out"
quit_terminal

# A push that makes a live account current ends the session as a refused
# connect does; the order typed afterwards goes nowhere.
for pushed in "refresh-makes-live-current 5500001" "refresh-switches-to-live 5500001" \
  "refresh-turns-current-live 4411002"; do
  read -r scenario live <<<"$pushed"
  start_session "$scenario"
  connect_on_4411002
  key r
  # shellcheck disable=SC2059
  wait_for 15 footer_has "Connection failed: $(printf "$live_guard" "$live")" ||
    fail "$scenario did not end the session with the live guard's words"
  header_has " DISCONNECTED" || fail "$scenario left the session connected"
  no_screen_has "LIVE" || fail "$scenario: the live account is shown"
  key b
  wait_for 15 footer_has "Not connected — press c to connect" || fail "b after $scenario"
  nothing_traded "$scenario"
  quit_terminal
done

# No account current: nothing goes out, and the order entry says why.
start_session refresh-leaves-no-current
connect_on_4411002
key r
wait_for 15 no_screen_has "4411002  PAPER" || fail "the header still shows 4411002"
order_refused_with "Error: No account is current on the platform — nothing sent"
nothing_traded "no current account"
# 5500001's figures, pushed after the list, are no account's to show.
no_screen_has "900000" || fail "with no account current the metrics show 5500001's figures"
quit_terminal

# The switch to 4411003 went out: the footer says so until the header shows it.
switching_to_4411003() { footer_has "Switching to 4411003" || header_has "4411003  PAPER"; }

# Enter on 4411003 in the switcher.
switch_to_4411003() {
  key a
  wait_for 15 screen_has "4411003 · 4411003 · PAPER" || fail "no account list"
  key Down
  key Enter
  wait_for 15 switching_to_4411003 || fail "the switch was not sent"
}

# The left account's orders, pushed after the switch's answer, are not
# listed under 4411003, and the cancel of a row names 4411003's order.
start_session switch-then-left-orders
connect_on_4411002
switch_to_4411003
wait_for 15 header_has "4411003  PAPER" || fail "the header did not follow the switch"
wait_for 15 not_footer_has "Switching to 4411003" || fail "the switch notice outlived the switch"
wait_for 15 screen_has "XAUUSD" || fail "no 4411003 order"
wait_for 15 screen_has "EURUSD" || fail "no 4411003 position"
screen_has "Orders (1)" || fail "the orders table holds other rows than 4411003's"
for left in US30 GBPUSD MSFT; do no_screen_has "$left" || fail "4411002's $left is listed under 4411003"; done
key Tab
key j
key x
wait_for 15 footer_has "Cancel" || fail "x did not cancel"
wait_for 15 last_request_matches "DELETE /api/orders/cancel" '*accountId=4411003&orderChainId=80124000 *' ||
  fail "the cancel named another order: $(last_request_to "DELETE /api/orders/cancel")"
quit_terminal

# A switch the platform confirms late: until it does, nothing goes out and
# the status line says so; then the close names 4411003 for its own
# position. The confirmation names the account as a JSON string or number.
for scenario in switch-confirmed-on-refresh switch-confirmed-as-number; do
  start_session "$scenario"
  connect_on_4411002
  switch_to_4411003
  order_refused_with "Error: Switching to 4411003 — wait"
  key j
  wait_for 15 screen_has "Ask " || fail "no quote line for AAPL ($scenario)"
  key x
  wait_for 15 footer_has "Close error: Switching to 4411003 — wait" ||
    fail "x during the switch was not refused ($scenario)"
  nothing_traded "during the switch ($scenario)"
  key r
  wait_for 15 header_has "4411003  PAPER" || fail "the header did not follow the confirmed switch ($scenario)"
  wait_for 15 screen_has "EURUSD" || fail "no 4411003 position ($scenario)"
  screen_has "Positions (1)" || fail "4411002's position is still listed ($scenario)"
  key j
  wait_for 15 screen_has "EURUSD  Bid" || fail "EURUSD was not selected ($scenario)"
  key x
  wait_for 15 footer_has "Closing EURUSD" || fail "x did not close EURUSD ($scenario)"
  wait_for 15 last_request_matches "POST /api/positions/close" \
    '*"accountId":"4411003","positionCode":"POS-EURUSD"*' ||
    fail "the close named another account: $(last_request_to "POST /api/positions/close")"
  quit_terminal
done
# The escape sequences just before the switcher's row of account $1.
row_style_of() {
  local screen line prefix sgr=$'(\e\\[[0-9;]*m)+$'
  screen=$(tmx capture-pane -p -e -t e2e)
  while IFS= read -r line; do
    [[ "$line" == *"$1 · $1 ·"* ]] || continue
    prefix=${line%%"$1 · $1 ·"*}
    prefix=${prefix%"  "}
    prefix=${prefix%"● "}
    [[ "$prefix" =~ $sgr ]] && printf '%q\n' "${BASH_REMATCH[0]}"
    return 0
  done <<<"$screen"
  return 1
}
# The switcher lists account $1 above account $2.
listed_before() {
  local now
  now=$(screen)
  now=${now%%"$2 · $2 ·"*}
  [[ "$now" == *"$1 · $1 ·"* ]]
}
highlight_is() { [[ "$(row_style_of "$1")" == "$2" ]]; }

# The switcher's highlight names an account: the list pushed again with
# 4411003 first leaves it on 4411003, and Enter switches there.
start_session accounts-reorder-on-cue
connect_on_4411002
key a
wait_for 15 screen_has "4411003 · 4411003 · PAPER" || fail "no account list"
highlighted=$(row_style_of 4411002)
[[ "$highlighted" != "$(row_style_of 4411003)" ]] || fail "the switcher highlights no row"
key Down
wait_for 15 highlight_is 4411003 "$highlighted" || fail "Down did not highlight 4411003"
curl -fsS -X POST "$fake_address/cue/reorder" >/dev/null || fail "the cue reorder was not taken"
wait_for 15 listed_before 4411003 4411002 || fail "the pushed list is not shown"
highlight_is 4411003 "$highlighted" || fail "the pushed list moved the highlight off 4411003"
key Enter
wait_for 15 switching_to_4411003 || fail "Enter did not switch to 4411003"
quit_terminal

# "Allow live" saved while connected applies from the next connect: until
# then the switcher keeps to the setting in force, says so, sends nothing.
start_session three-accounts
connect_on_4411002
switches=$(requests_to "POST /api/accounts/switch")
key Escape
wait_for 15 screen_has " Configuration " || fail "Esc did not open the configuration dialog"
key Tab Tab Tab Tab Tab Space Enter
wait_for 15 footer_has "Config saved — reconnect to apply" || fail "the dialog did not save"
grep -q "allow_live = true" "$work/appdata/quendrix/config.toml" || fail "allow_live was not saved"
key a
wait_for 15 screen_has "5500001 · 5500001 · LIVE" || fail "no account list"
key Down Down Enter
wait_for 15 footer_has "Blocked: 5500001 is a live account — allow_live applies from the next connect (d, then c)" ||
  fail "the switcher did not keep to the setting in force"
header_has "4411002  PAPER" || fail "the session left 4411002"
[[ "$(requests_to "POST /api/accounts/switch")" == "$switches" ]] || fail "a switch to 5500001 went out"
key q
wait_for 15 no_screen_has " Switch Account " || fail "q did not close the switcher"
quit_terminal
echo "dxtrade accounts e2e: ok"
