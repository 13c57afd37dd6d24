#!/usr/bin/env bash
# The built program against a hostile fake TWS: while TWS floods it (a
# million position rows, a million order statuses, 16 MiB of NULs), never
# sends nextValidId, or has stopped reading, q still ends the program. Prints
# the time from q to the end of the process for each case; the figure is what
# counts. The bound checked only tells a hang from a slow machine: on two
# busy cores, tmux's own delivery of the key and the sanitizers' exit take
# seconds, so it grows with the run's wait scale like every other wait.
# Usage: ibkr_hostile_quit_e2e_tmux_test.sh <quendrix-tui binary> <fake-tws binary>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-hostile

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the fake TWS with a scenario and the program against it, and presses c.
start_session() {
  stop_fake
  tmx kill-server >/dev/null 2>&1 || true
  start_fake "$fake_tws" --port 0 --scenario "$1"
  write_ibkr_config "$fake_address"
  rm -f "$work/pid"
  cat >"$work/pane.sh" <<SH
echo \$\$ >"$work/pid"
exec "$binary" 2>"$work/stderr"
SH
  start_pane 220 40
  wait_for 15 screen_has "press c to connect" || fail "no start screen ($1)"
  key c
}

# Presses q and waits for the process to end; prints the time it took.
quit_and_time() {
  local pid start took
  pid=$(cat "$work/pid")
  start=$(now_ms)
  key q
  wait_for 30 ended "$pid" || fail "q did not end the program ($1): $(ps -o stat=,nlwp= -p "$pid")"
  took=$(($(now_ms) - start))
  echo "$1: q ended the program in $took ms"
  ((took < 5000 * e2e_wait_scale)) || fail "q took $took ms ($1)"
}

for scenario in position-flood order-status-flood nul-flood; do
  start_session "$scenario"
  wait_for 60 footer_has "Connected to ibkr" || fail "no connection ($scenario)"
  quit_and_time "$scenario"
done

# The connect waits for a nextValidId that never comes.
start_session no-next-valid-id
wait_for 15 footer_has "Connecting to" || fail "no connect under way"
quit_and_time no-next-valid-id

# TWS reads nothing after the first order.
start_session stops-reading
wait_for 15 footer_has "Connected to ibkr" || fail "no connection (stops-reading)"
enter_limit_order MSFT 5 301.5
wait_for 15 screen_has_any "Sent: Order" "Failed to place order" || fail "no answer to the order"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
quit_and_time stops-reading
echo "ok"
