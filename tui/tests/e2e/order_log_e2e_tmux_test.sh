#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, driven in tmux, its
# standard error on the terminal and a umask that lets every local user
# read. The order log and the debug log are made 0600 in folders made 0700.
# orders.db deleted with its -wal and -shm, then replaced by a copy of
# itself, mid-session: each later order still reaches the file at the path.
# Another program then holds orders.db locked for good: reconnecting keeps
# the program's threads and descriptors level, and on q one line, after the
# screen is given back and in the debug log, says how many order rows were
# not written and why.
# Usage: order_log_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-order-log-e2e

store_fake_login
start_fake "$fake" 0 dxtrade
mkdir -p "$work/home" "$work/appdata/quendrix"
debug_log="$work/logs/deep/debug.log"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"

[tui]
debug_log = "$debug_log"
TOML
cat >"$work/pane.sh" <<SH
umask 022
"$binary"
echo "exit=\$?" >"$work/status"
echo "pane-shell-back"
exec sleep 120
SH
db="$work/home/.local/share/quendrix/orders.db"

pane_text() { tmx capture-pane -p -J -S - -t e2e; }
mode_of() { stat -c %a "$1"; }
# Read only: a look must not make the file the program is to make.
logged() {
  [[ "$(sqlite3 -readonly "$db" \
    "select count(*) from orders where order_id = '$1' and status = 'WORKING'" 2>/dev/null)" == 1 ]]
}
# Connects and selects AAPL, whose quote the hotkey buys at.
connect_and_select() {
  key c
  wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
  wait_for 15 screen_has "AAPL" || fail "no position"
  key j
  wait_for 15 screen_has "150.30" || fail "no quote line for AAPL"
}
# Shift+! buys 1 AAPL; the platform numbers the orders 101, 102, ...
buy() {
  key '!'
  wait_for 15 screen_has "\"orderId\":\"$1\"" || fail "order $1 was not accepted"
}

start_pane 160 45
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
connect_and_select
buy 101
wait_for 15 logged 101 || fail "order 101 is not in the order log"
for file in "$db" "$db-wal" "$db-shm" "$debug_log"; do
  [[ "$(mode_of "$file")" == 600 ]] || fail "$file is $(mode_of "$file"), not 600"
done
for folder in .local .local/share .local/share/quendrix; do
  [[ "$(mode_of "$work/home/$folder")" == 700 ]] || fail "~/$folder is $(mode_of "$work/home/$folder")"
done
for folder in "$work/logs" "$work/logs/deep"; do
  [[ "$(mode_of "$folder")" == 700 ]] || fail "$folder is $(mode_of "$folder"), not 700"
done

rm -f "$db" "$db-wal" "$db-shm"
buy 102
wait_for 15 logged 102 || fail "order 102 did not reach the orders.db made after the deletion"
[[ "$(mode_of "$db")" == 600 ]] || fail "the new orders.db is $(mode_of "$db")"
cp "$db" "$work/copy.db"
mv "$work/copy.db" "$db"
# Another program reads the copy: closing it, it empties the log's -wal into
# the copy and removes the -wal and -shm.
sqlite3 "$db" "select count(*) from orders" >/dev/null
buy 103
wait_for 15 logged 103 || fail "order 103 did not reach the copy moved over orders.db"

# Another program holds the file's write lock from here on.
mkfifo "$work/lock.in"
sqlite3 "$db" <"$work/lock.in" >"$work/lock.out" 2>&1 &
other_fake_pids+=("$!")
exec 7>"$work/lock.in"
# The program may be writing at that moment: wait for it, as it waits for us.
echo ".timeout 10000" >&7
echo "BEGIN EXCLUSIVE; INSERT INTO orders (account_id, raw_json) VALUES ('holder', '{}');" >&7
locked() { ! sqlite3 "$db" "BEGIN IMMEDIATE; ROLLBACK;" >/dev/null 2>&1; }
wait_for 15 locked || fail "the lock was not taken: $(cat "$work/lock.out")"

pid=$(program_pid) || fail "no program process"
threads() { ls "/proc/$pid/task" | wc -l; }
descriptors() { ls "/proc/$pid/fd" | wc -l; }
reconnect() {
  key d
  wait_for 15 header_has " DISCONNECTED" || fail "d did not disconnect"
  connect_and_select
}
reconnect
threads_before=$(threads)
descriptors_before=$(descriptors)
for _ in 1 2; do reconnect; done
level() { [[ "$(threads)" == "$threads_before" && "$(descriptors)" == "$descriptors_before" ]]; }
wait_for 15 level || fail "after 2 reconnects: $(threads) threads (were $threads_before)," \
  "$(descriptors) descriptors (were $descriptors_before)"
buy 104

not_written="^\\[order\\] order log: [0-9]+ order rows? not written \\(another program holds $db locked\\)$"
# The line stands on the terminal once the screen is given back, and in the
# debug log.
key q
ended_with 0
terminal_given_back
text=$(pane_text)
[[ "$(grep -cE -- "$not_written" <<<"$text")" == 1 ]] || fail "not said once on the terminal: $text"
[[ "$(grep -cE -- "$not_written" "$debug_log")" == 1 ]] ||
  fail "not in the debug log: $(tail -n 5 "$debug_log")"
echo ok
