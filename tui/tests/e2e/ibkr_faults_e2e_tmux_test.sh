#!/usr/bin/env bash
# The built program against the fake TWS program when the world around it
# fails: an order log that cannot be opened (orders.db is a directory) must
# not stop the terminal, and the terminal's window closing while connected
# must end the process, whether it dies of the hang-up signal or has to notice
# the dead terminal itself (hang-up ignored). A refresh whose lists TWS cuts
# short or refuses, or floods past its cancel, says so and keeps the lists.
# Usage: ibkr_faults_e2e_tmux_test.sh <quendrix-tui binary> <fake-tws binary>
set -euo pipefail
binary=$1
fake_tws=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-ibkr-faults

start_fake "$fake_tws" --port 0 --scenario paper
mkdir -p "$work/home/.local/share/quendrix/orders.db"
write_ibkr_config "$fake_address"

# Starts the program as the pane's own process (its id in $work/pid); with
# "ignore-hangup" it starts with the hang-up signal ignored.
start_program() {
  rm -f "$work/pid"
  local ignore=""
  [[ "$1" == "ignore-hangup" ]] && ignore="trap '' HUP"
  cat >"$work/pane.sh" <<SH
$ignore
echo \$\$ >"$work/pid"
exec "$binary" 2>"$work/stderr"
SH
  start_pane 220 40
  wait_for 15 screen_has "press c to connect" || fail "no start screen"
  key c
  wait_for 15 footer_has "Connected to ibkr" || fail "no connection"
}

start_program default

# The order log cannot open its database; orders still go out and come back.
enter_limit_order MSFT 5 301.5
wait_for 15 screen_has "Sent: Order 1 submitted" || fail "the order was not sent"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_has "Orders (2)" || fail "the placed order did not come back from TWS"
key r
wait_for 15 footer_has "Refreshed" || fail "the terminal stopped after the order log failed"
[[ -d "$work/home/.local/share/quendrix/orders.db" ]] || fail "orders.db is no longer a directory"
[[ -z "$(ls -A "$work/home/.local/share/quendrix/orders.db")" ]] || fail "something was written into orders.db/"

for mode in default ignore-hangup; do
  [[ "$mode" == default ]] || start_program "$mode"
  pid=$(cat "$work/pid")
  tmx kill-window -t e2e
  wait_for 15 ended "$pid" || fail "the program ($mode) still runs after its window closed: $(ps -o stat=,nlwp= -p "$pid")"
done
# With the hang-up ignored the program saw the dead terminal itself.
grep -qF "the terminal was closed" "$work/stderr" || fail "no word of the closed terminal"
kill -0 "$fake_pid" || fail "the fake TWS ended"

# Against a fake TWS running scenario $1: connected, showing positions $2.
start_against() {
  tmx kill-server >/dev/null 2>&1 || true
  stop_fake
  start_fake "$fake_tws" --port 0 --scenario "$1"
  write_ibkr_config "$fake_address"
  start_program default
  wait_for 15 screen_has "Positions ($2)" || fail "no positions at connect ($1)"
}

# "r" ends in a refresh error saying what cut the read ($1); the lists stay.
refresh_fails_keeping() {
  local positions=$1 why=$2
  # Any other status first, so that the outcome seen is this r's.
  key x
  wait_for 15 not_footer_has "Refresh" || fail "x left the footer as it was"
  key r
  wait_for 15 footer_has "Refresh" || fail "r did not end"
  footer_has "Refresh error: config error: $why" || fail "r did not fail with '$why'"
  screen_has "Positions ($positions)" || fail "the positions list changed"
}

for scenario in positions-cut positions-silent; do
  start_against "$scenario" 1000
  refresh_fails_keeping 1000 "Positions read incomplete: TWS did not end the answer in time"
done

start_against error-answers 0
refresh_fails_keeping 0 "Positions read incomplete: TWS error 321: Error validating request"

# The flood runs far past the row cap; the read is cut (by the cap or the
# bound), and reads during the flood take none of its rows.
start_against position-flood-past-cancel 2
refresh_fails_keeping 2 "Positions read incomplete: TWS "
refresh_fails_keeping 2 "Positions read incomplete: TWS kept sending positions after cancelPositions"

# A TWS that stops writing while its socket stays up (a half-open link) is
# found dead within a minute of the silence, and the badge says so; one that
# sends nothing unasked but answers time checks stays connected far past
# that. The real quiet spell and answer wait (20 s, 15 s) are waited out.
start_against quiet 2
quiet_from=$SECONDS
while ((SECONDS - quiet_from < 45)); do
  header_has " CONNECTED" || fail "a quiet TWS that answers was taken for dead"
  sleep 1
done
start_against goes-silent 2
silent_from=$SECONDS
wait_for 60 header_has " STREAM ENDED" || fail "a silent TWS still shows as connected"
((SECONDS - silent_from <= 60)) || fail "the silent TWS was found dead only after $((SECONDS - silent_from)) s"
footer_has "Broker stream ended — press d, then c to reconnect" || fail "the ended stream was not reported"
echo "ok"
