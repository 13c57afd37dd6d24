#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, driven in tmux, with
# a debug log that cannot be one: a FIFO nobody reads, /dev/tty and the
# pane's own terminal. Given on the command line the program starts and
# draws all the same, its debug lines never reach the screen, and the one
# line that says why stands on the terminal once it is given back. Typed
# into the configuration dialog while connected, the dialog says why and the
# program stays live: q still quits.
# Usage: debug_log_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-debug-log-e2e
screens_file="$work/screens"

store_fake_login
start_fake "$fake" 0 dxtrade
mkdir -p "$work/home" "$work/appdata/quendrix"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address"
TOML
fifo="$work/log.fifo"
mkfifo "$fifo"

pane_text() { tmx capture-pane -p -J -S - -t e2e; }

# Runs the program with the words of $1 (shell text, so "\$(tty)" is the
# pane's own terminal), standard error on the pane.
start_with() {
  rm -f "$work/status" "$work/screens"
  last_screen=
  cat >"$work/pane.sh" <<SH
"$binary" $1
echo "exit=\$?" >"$work/status"
echo "pane-shell-back"
exec sleep 120
SH
  start_pane 200 50
}

connect() {
  wait_for 15 screen_has "press c to connect" || fail "the program did not start and draw"
  key c
  wait_for 30 screen_has "Connected to dxtrade" || fail "no connection"
}

# Connected, quit with q: a debug line ("connected to ...") never showed on
# the screen, and the refusal of $1 (a path) came out once on the terminal.
quit_and_find_refusal() {
  local path=$1 why=$2 text
  key q
  ended_with 0
  terminal_given_back
  if grep -qF "connected to dxtrade" "$work/screens"; then
    fail "a debug line reached the screen: $(grep -F "connected to dxtrade" "$work/screens" | head -n 2)"
  fi
  text=$(pane_text)
  [[ "$(grep -cF -- "Debug log refused: $path is $why" <<<"$text")" == 1 ]] ||
    fail "no refusal of $path on the terminal: $text"
}

start_with "--debug-log '$fifo'"
connect
quit_and_find_refusal "$fifo" "a FIFO; only a regular file can be the debug log"
tmx kill-session -t e2e

for device in /dev/tty '$(tty)'; do
  start_with "--debug-log $device"
  connect
  pane_tty=$(tmx display-message -p -t e2e '#{pane_tty}')
  shown=${device/'$(tty)'/$pane_tty}
  quit_and_find_refusal "$shown" "a terminal or other character device"
  tmx kill-session -t e2e
done

# In the dialog while connected: Esc opens it on the broker field, six Tabs
# lead to the debug log's.
start_with ""
connect
key Escape
wait_for 15 screen_has "Debug log" || fail "Esc did not open the configuration dialog"
for _ in 1 2 3 4 5 6; do key Tab; done
key -l "$fifo"
wait_for 15 screen_has "$fifo▌" || fail "the path was not typed into the debug log's field"
key Enter
wait_for 15 screen_has "Debug log refused: $fifo is a FIFO" ||
  fail "the dialog did not say the FIFO was refused"
key Escape
dialog_closed() { ! screen_has "Debug log refused"; }
wait_for 15 dialog_closed || fail "Esc did not close the dialog"
key q
ended_with 0
terminal_given_back
echo ok
