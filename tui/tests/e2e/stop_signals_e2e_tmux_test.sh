#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, driven in tmux,
# ended by a signal when the run loop is not there to see it at once:
# SIGTERM 2 s into an order call answered 30 s late (the UI thread is busy),
# SIGTERM while idle with a 10 s input wait, and SIGQUIT. Each time the
# process ends by that signal with the terminal given back (alternate screen
# left, cursor shown, echo and line editing on) and the "[order]" lines held
# while the screen was up written out; idle, it ends well within the grace.
# Usage: stop_signals_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-stop-signals-e2e

store_fake_login
mkdir -p "$work/home" "$work/appdata/quendrix"

pane_text() { tmx capture-pane -p -J -S - -t e2e; }
requests_to() { grep -ac "^$1 " "$work/requests" 2>/dev/null || true; }

# The program against a platform of scenario $1, with the [tui] table $2;
# standard error on the pane. After the program the pane's shell writes the
# terminal's modes to $work/stty.
start_program() {
  stop_fake
  rm -f "$work/requests" "$work/status" "$work/stty"
  start_fake "$fake" 0 "$1" --record "$work/requests"
  cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"

[tui]
$2

[[hotkeys]]
key = "Shift+!"
action = "limit_buy"
TOML
  cat >"$work/pane.sh" <<SH
ulimit -c 0
"$binary"
echo "exit=\$?" >"$work/status"
stty -a >"$work/stty"
echo "pane-shell-back"
exec sleep 120
SH
  start_pane 160 45
  wait_for 15 screen_has "press c to connect" || fail "the program did not start"
}

# Ended by signal $1 with the terminal given back, echo and line editing on.
ended_by_with_terminal_back() {
  ended_with $((128 + $(kill -l "$1")))
  terminal_given_back
  wait_for 15 test -s "$work/stty" || fail "no terminal modes after the program"
  grep -qE '(^| )echo( |$)' "$work/stty" || fail "echo is still off: $(cat "$work/stty")"
  grep -qE '(^| )icanon( |$)' "$work/stty" || fail "line editing is still off: $(cat "$work/stty")"
}

# Busy: SIGTERM 2 s into an order call the platform answers 30 s late.
start_program very-late-order-answers "refresh_ms = 100"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "AAPL" || fail "no position"
key j
wait_for 15 screen_has "Ask 150.30" || fail "no quote line for AAPL"
pid=$(program_pid) || fail "no program process"
key '!'
order_sent() { [[ "$(requests_to "POST /api/orders/single")" == 1 ]]; }
wait_for 15 order_sent || fail "the hotkey order did not go out"
sleep 2
kill -TERM "$pid"
ended_by_with_terminal_back TERM
text=$(pane_text)
for line in "[order] payload: " "[order] POST $fake_address/api/orders/single (order)"; do
  [[ "$text" == *"$line"* ]] || fail "the held line \"$line\" was not written: $text"
done
tmx kill-session -t e2e

# Idle with a 10 s input wait: the signal ends the wait, not the grace.
start_program dxtrade "refresh_ms = 10000"
pid=$(program_pid) || fail "no program process"
sent_at=$(date +%s%N)
kill -TERM "$pid"
until ended "$pid"; do sleep 0.05; done
took_ms=$((($(date +%s%N) - sent_at) / 1000000))
((took_ms < 4000)) || fail "SIGTERM while idle took ${took_ms} ms, as long as the grace"
ended_by_with_terminal_back TERM
tmx kill-session -t e2e

start_program dxtrade "refresh_ms = 100"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
pid=$(program_pid) || fail "no program process"
kill -QUIT "$pid"
ended_by_with_terminal_back QUIT
echo ok
