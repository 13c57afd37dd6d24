#!/usr/bin/env bash
# The built terminal in tmux, on what it asks of the terminal: a terminal
# type that cannot move the cursor (TERM=dumb) is refused at start with a
# "TUI error: ..." line and status 1, keys never read.
# Usage: terminal_modes_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-terminal-modes-e2e

start_fake "$fake" 0 dxtrade
mkdir -p "$work/home" "$work/appdata/quendrix"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address"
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
echo ok
