#!/usr/bin/env bash
# The built terminal in tmux, on what it asks of the terminal: a terminal
# type that cannot move the cursor (TERM=dumb) is refused at start with a
# "TUI error: ..." line and status 1, keys never read. Stopped by SIGTSTP
# from another shell and brought back with fg in an interactive bash (which
# switches bracketed paste off before it runs fg), the program has every
# mode of its start again: a pasted "x" stays a paste and closes nothing.
# Usage: terminal_modes_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-terminal-modes-e2e

store_fake_login
start_fake "$fake" 0 dxtrade --record "$work/requests"
mkdir -p "$work/home" "$work/appdata/quendrix"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"

[[hotkeys]]
key = "Alt+7"
action = "before-stop"

[[hotkeys]]
key = "Alt+8"
action = "after-fg"
TOML

cat >"$work/pane.sh" <<SH
TERM=dumb "$binary"
echo "exit=\$?" >"$work/status"
echo "pane-shell-back"
exec sleep 120
SH
start_pane 120 30
ended_with 1
wait_for 15 screen_has "pane-shell-back" || fail "the pane's shell did not come back"
screen_has "TUI error: the terminal type (TERM=dumb) cannot move the cursor" ||
  fail "no TUI error line for TERM=dumb"
tmx kill-session -t e2e

closes() { grep -ac "^POST /api/positions/close" "$work/requests" 2>/dev/null || true; }
# Pastes "x" as tmux does: inside the paste markers only while the program
# asked for bracketed paste. Then the hotkey $1 marks the footer with $2, so
# the paste was read once the footer shows it.
paste_x_then_mark() {
  tmx set-buffer -b e2e-paste x
  tmx paste-buffer -p -b e2e-paste -t e2e
  key "$1"
  wait_for 15 footer_has "Unknown hotkey action: $2" || fail "no mark $2 after the paste"
}

cat >"$work/pane.sh" <<SH
export PS1='shell\$ '
exec bash --norc --noprofile -i
SH
start_pane 160 45
wait_for 15 screen_has 'shell$' || fail "no interactive shell"
key -l "$binary"
key Enter
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "AAPL" || fail "no position"
key j
wait_for 15 screen_has "Ask 150.30" || fail "AAPL was not selected"
paste_x_then_mark M-7 before-stop
[[ "$(closes)" == 0 ]] || fail "a paste before the stop closed the position"

pid=$(program_pid) || fail "no program process"
kill -TSTP "$pid"
wait_for 15 screen_has "Stopped" || fail "the shell did not see the program stop"
alternate_is 0 || fail "the stopped program left the alternate screen on"
key -l fg
key Enter
wait_for 15 alternate_is 1 || fail "fg did not bring the full screen back"
wait_for 15 screen_has "Ask 150.30" || fail "the screen was not drawn anew after fg"
[[ "$(tmx display-message -p -t e2e '#{cursor_flag}')" == 0 ]] || fail "the cursor shows after fg"
paste_x_then_mark M-8 after-fg
[[ "$(closes)" == 0 ]] || fail "a paste after fg acted as the key x: the position was closed"
key q
wait_for 15 screen_has 'shell$' || fail "q did not give the shell back"
alternate_is 0 || fail "the alternate screen was not left"
echo ok
