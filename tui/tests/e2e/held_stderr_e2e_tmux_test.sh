#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform with standard error
# left on the terminal, as a user starts it: the "[order]" lines of a hotkey
# order never reach the full screen, they go to the debug log as they come,
# and once the screen is given back they stand on the terminal in the order
# they were written. The same holds when the program is stopped by SIGTERM
# or SIGINT instead of q; it then still ends by that signal.
# Usage: held_stderr_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
# A keyring of its own: start-up moves the file's credentials into it.
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-held-e2e
# Every screen seen while the program runs.
screens_file="$work/screens"

start_fake "$fake" 0 dxtrade
base_url=$fake_address
mkdir -p "$work/home" "$work/appdata/quendrix"

# The whole terminal as the pane shows it, wrapped lines joined, history
# included: what standard error left there once the screen was given back.
pane_text() { tmx capture-pane -p -J -S - -t e2e; }

# Starts the program with standard error on the pane (not redirected),
# connects and buys with the Shift+! hotkey, which writes "[order]" lines.
start_and_order() {
  rm -f "$work/status" "$work/screens" "$work/debug.log"
  last_screen=
  cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$base_url"
username = "trader"
password = "s3cret-pw"
TOML
  cat >"$work/pane.sh" <<SH
"$binary" --debug-log "$work/debug.log"
echo "exit=\$?" >"$work/status"
echo "pane-shell-back"
exec sleep 120
SH
  start_pane 160 45
  wait_for 15 screen_has "press c to connect" || fail "the program did not start"
  key c
  wait_for 30 screen_has "Connected to dxtrade" || fail "no connection"
  wait_for 15 screen_has "AAPL" || fail "no position"
  key j
  wait_for 15 screen_has "150.30" || fail "no quote line for AAPL"
  key '!'
  # The fake numbers orders on across sessions.
  wait_for 15 screen_has 'Buy AAPL ×1 @ 150.3 → {"orderId":"' || fail "the hotkey order was not accepted"
  wait_for 15 screen_has "Orders (2)" || fail "no pushed order in the table"
  if grep -qF "[order]" "$work/screens"; then
    fail "an [order] line reached the full screen: $(grep -F "[order]" "$work/screens" | head -n 3)"
  fi
  # The debug log has the lines while the screen is still up.
  wait_for 15 grep -qF "[order] POST $base_url/api/orders/single (order)" "$work/debug.log" ||
    fail "the [order] lines did not reach the debug log: $(cat "$work/debug.log")"
}

# The four lines of the order, each once, in the order they were written,
# after the program left the full screen and before the pane's shell line.
lines_came_out_in_order() {
  local text previous=0 at wanted
  text=$(pane_text)
  for wanted in "[order] payload: " \
    "[order] POST $base_url/api/prospectiveMetrics/orders/single (pre-check)" \
    "[order] pre-check response: " \
    "[order] POST $base_url/api/orders/single (order)" \
    "pane-shell-back"; do
    [[ "$(grep -cF -- "$wanted" <<<"$text")" == 1 ]] ||
      fail "\"$wanted\" is not on the terminal once: $text"
    at=$(grep -nF -- "$wanted" <<<"$text" | cut -d: -f1)
    ((at > previous)) || fail "\"$wanted\" came out of order: $text"
    previous=$at
  done
}

start_and_order
key q
ended_with 0
terminal_given_back
lines_came_out_in_order
tmx kill-session -t e2e

# Stopped by a signal: the screen is given back first, the lines follow, and
# the shell sees the signal's status (128 + its number).
for signal in TERM INT; do
  start_and_order
  pid=$(program_pid) || fail "no program process"
  kill "-$signal" "$pid"
  ended_with $((128 + $(kill -l "$signal")))
  terminal_given_back
  lines_came_out_in_order
  tmx kill-session -t e2e
done
echo ok
