#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, driven in tmux: an
# order from the order entry that the platform answers 5 s late, while it
# pushes thousands of position lists and then the order's fill. Once the
# call is over the row reads FILLED, the order log holds the fill, the
# positions show the storm's last list and nothing says updates were dropped.
# Usage: fill_in_storm_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-fill-storm-e2e

store_fake_login
mkdir -p "$work/home" "$work/appdata/quendrix"

start_fake "$fake" 0 fill-in-positions-storm --record "$work/requests"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"
TOML
write_program_pane
start_pane 160 45
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "AAPL" || fail "no position"

# A limit buy of 5000 GBPUSD at the price the quote fills in.
type_symbol_and_quantity GBPUSD 5000
wait_for 15 screen_has "Price 150.3▌" || fail "the quote did not fill in the price"
key Enter
requests_to() { grep -ac "^$1 " "$work/requests" 2>/dev/null || true; }
order_sent() { [[ "$(requests_to "POST /api/orders/single")" == 1 ]]; }
wait_for 15 order_sent || fail "the order did not go out"
wait_for 30 screen_has 'Sent: {"orderId":"101"' || fail "the order call did not end"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"

wait_for 30 screen_matches "GBPUSD .*FILLED" || fail "the order's row does not read FILLED"
screen_matches "GBPUSD .*WORKING" && fail "the order also shows WORKING"
wait_for 30 screen_matches "P0 +1,?600 " || fail "the positions are not the storm's last"
db="$work/home/.local/share/quendrix/orders.db"
fill_logged() {
  [[ "$(sqlite3 "$db" "select count(*) from orders where order_id = '101' and status = 'FILLED'" \
    2>/dev/null)" == 1 ]]
}
wait_for 15 fill_logged ||
  fail "the fill is not in the order log: $(sqlite3 "$db" 'select order_id, status from orders' 2>&1)"

key q
ended_with 0
grep -a "fell behind" "$work/stderr" && fail "updates were dropped"
echo ok
