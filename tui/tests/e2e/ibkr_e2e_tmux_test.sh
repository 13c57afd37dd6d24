#!/usr/bin/env bash
# The built program against the fake TWS program, both as their own
# processes, driven in a private tmux server as a user would: a refused port,
# then connect, the screen filled from TWS, an order placed and recorded by the
# fake, a cancel, refresh, account switch, disconnect, TWS going away, an
# order TWS rejects, an order error longer than the dialog, and a TWS that
# closes the socket once connected, its ended stream shown until d.
# Usage: ibkr_e2e_tmux_test.sh <quendrix-tui binary> <fake-tws binary>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-e2e

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A loopback port nobody listens on yet. The fake starts on it four times:
# it is taken below the kernel's range of ephemeral ports, so that no
# outgoing connection of another test running beside this one can hold it
# between two of those starts.
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || ephemeral_low=32768
((ephemeral_low > 12000)) || ephemeral_low=32768
port=""
for _ in 1 2 3 4 5 6 7 8; do
  candidate=$((10000 + RANDOM % (ephemeral_low - 10000)))
  if ! listening "$candidate"; then
    port=$candidate
    break
  fi
done
[[ -n "$port" ]] || fail "no free port"

mkdir -p "$work/home"
write_ibkr_config "127.0.0.1:$port"

cat >"$work/pane.sh" <<SH
"$binary" 2>"$work/stderr"
echo "exit=\$?" >"$work/status"
exec sleep 120
SH

start_pane 220 40
wait_for 15 screen_has "press c to connect" || fail "no start screen"

# Nothing listens yet: the is-it-running hint.
key c
wait_for 15 footer_has "Connection refused — is TWS/Gateway running and accepting API connections?" ||
  fail "no refused-port hint"

start_fake "$fake_tws" --port "$port" --scenario paper --accounts DU1234567,DU7654321 \
  --record "$work/requests"

key c
wait_for 15 footer_has "Connected to ibkr" || fail "no connection"
screen_has "DU1234567" || fail "no account in the header"
screen_has "PAPER" || fail "no paper marker"
screen_has "Equity 99500.00" || fail "no metrics"
screen_has "Positions (2)" || fail "no positions"
screen_matches "MSFT  *-50 " || fail "short position missing"
screen_matches "AAPL  *BUY  *LIMIT  *10  *145 " || fail "open order missing"
grep -qF "[ibkr] connecting to 127.0.0.1:$port with client_id=2002" "$work/stderr" ||
  fail "the second attempt did not use the next client id"

# A limit order from the order-entry dialog, as the fake records it.
enter_limit_order MSFT 5 301.5
wait_for 15 screen_has "Sent: Order 1 submitted" || fail "the order was not sent"
wait_for 15 grep -q "^3|" "$work/requests" || fail "the fake recorded no order"
IFS='|' read -r -a order < <(grep "^3|" "$work/requests" | head -n 1)
[[ "${order[1]}|${order[3]}|${order[4]}|${order[9]}|${order[11]}" == "1|MSFT|STK|SMART|USD" ]] ||
  fail "order contract fields: ${order[*]:0:12}"
[[ "${order[16]}|${order[17]}|${order[18]}|${order[19]}|${order[21]}|${order[23]}" == \
  "BUY|5|LMT|301.5|DAY|DU1234567" ]] || fail "order terms: ${order[*]:16:8}"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_has "Orders (2)" || fail "the placed order did not come back from TWS"

# Cancel the selected order of the orders table.
key Tab
key x
wait_for 15 footer_has "Cancelling " || fail "no cancel outcome"
cancelled=$(screen | tail -n 1 | sed -n 's/^ *Cancelling \([0-9-]*\).*/\1/p')
wait_for 15 grep -q "^4|1|$cancelled" "$work/requests" || fail "the fake got no cancel of $cancelled"

key r
wait_for 15 footer_has "Refreshed" || fail "no refresh"

key a
wait_for 15 screen_has "Switch Account" || fail "a did not open the account switcher"
screen_has "DU7654321" || fail "the second account is not listed"
key j
key Enter
# The footer says so until the header shows the account.
switched_to_du7654321() { footer_has "Switching to DU7654321" || header_has "DU7654321"; }
wait_for 15 switched_to_du7654321 || fail "no account switch"

key d
wait_for 15 footer_has "Disconnected" || fail "no disconnect"
wait_for 15 grep -qF "[ibkr] position polling thread exited" "$work/stderr" ||
  fail "the adapter's threads did not end"

# TWS going away: the adapter's threads end and the terminal says so.
key c
wait_for 15 footer_has "Connected to ibkr" || fail "no reconnect"
stop_fake
wait_for 15 footer_has "Broker stream ended" || fail "TWS going away was not reported"
key d
wait_for 15 footer_has "Disconnected" || fail "no disconnect after TWS went away"

# TWS refusing the order (error 201, no openOrder): it shows rejected in the
# orders table and the order log keeps it.
start_fake "$fake_tws" --port "$port" --scenario rejects-orders
key c
wait_for 15 footer_has "Connected to ibkr" || fail "no connection to the rejecting TWS"
enter_limit_order MSFT 5 301.5
wait_for 15 screen_has "Rejected: 201 Order rejected" || fail "the refused order was not sent"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_has "Orders (2)" || fail "the rejected order is not in the orders table"
screen_matches "MSFT  *BUY  *LIMIT  *5  *301\.5 .*REJECTED" || fail "the rejected order row is wrong"
db="$work/home/.local/share/quendrix/orders.db"
rejected_logged() {
  [[ "$(sqlite3 "$db" "select account_id, instrument, side, order_type, quantity, limit_price,
                              final_status from orders where order_id = '1' and status = 'REJECTED'" \
    2>/dev/null)" == "DU1234567|MSFT|BUY|LIMIT|5.0|301.5|1" ]]
}
wait_for 15 rejected_logged ||
  fail "the rejected order is not in the order log: $(sqlite3 "$db" 'select * from orders' 2>&1)"
key d
wait_for 15 footer_has "Disconnected" || fail "no disconnect from the rejecting TWS"
stop_fake

# An error longer than the dialog is wrapped inside it, its end in view.
start_fake "$fake_tws" --port "$port" --scenario no-usable-order-id
key c
wait_for 15 footer_has "Connected to ibkr" || fail "no connection to the TWS without order ids"
enter_limit_order MSFT 5 301.5
wait_for 15 screen_has "Failed to place order: TWS gave no usable order id (its next" ||
  fail "no order error"
screen_matches "│  valid id is 0\) *│" || fail "the order error was cut at the dialog's edge"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
key d
wait_for 15 footer_has "Disconnected" || fail "no disconnect from the TWS without order ids"
stop_fake

# A TWS that closes the socket once the connect is done: the ended stream
# stays visible.
stream_end_stays_visible() {
  start_fake "$fake_tws" --port "$port" --scenario closes-after-connect
  key d
  wait_for 15 header_has " DISCONNECTED" || fail "d did not disconnect after TWS went away"
  ended_stream_stays_visible " Refresh"
}
stream_end_stays_visible

key q
ended_with 0
echo "ok"
