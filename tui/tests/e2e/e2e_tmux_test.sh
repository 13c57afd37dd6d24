#!/usr/bin/env bash
# The built program in a private tmux server, driven as a user would: wait for
# the screen, read it, connect, quit, and check that the terminal came back.
# Usage: e2e_tmux_test.sh <quendrix-tui binary> <source dir>
set -euo pipefail
binary=$1
source_dir=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
e2e_begin quendrix-e2e

mkdir -p "$work/home" "$work/appdata/quendrix"
cat >"$work/appdata/quendrix/config.toml" <<'TOML'
[broker]
base_url = "http://127.0.0.1:9"
TOML

# The pane runs the program, records its status and prints a line of its own,
# which shows only once the program has given the normal screen back.
cat >"$work/pane.sh" <<SH
"$binary"
echo "exit=\$?" >"$work/status"
echo "pane-shell-back"
exec sleep 120
SH

start_pane 120 40

wait_for 15 alternate_is 1 || fail "the program did not enter the alternate screen"

# The screen is checked once its drawing is part of the build.
drawn=false
if compgen -G "$source_dir/tui/src/app/draw/draw_*.cpp" >/dev/null; then drawn=true; fi
if $drawn; then
  wait_for 15 screen_has "DISCONNECTED" || fail "no header"
  screen_has "dxTrade" || fail "header without the broker kind"
  screen_has "press c to connect" || fail "header without the connect hint"
  screen_has "Equity" || fail "no metrics box"
  screen_has "Margin" || fail "metrics box without margin"
  screen_has "c:connect  Esc:config  q:quit" || fail "no footer"

  # Nothing listens at the address (or no credentials are stored): the
  # connect fails.
  tmx send-keys -t e2e c
  wait_for 15 screen_has "Connection failed: " || fail "no connect outcome in the footer"

  # The configuration dialog: switch to IBKR (the credential store stays out
  # of it), type a gateway and a client id, save, and find them in the file.
  config_file="$work/appdata/quendrix/config.toml"
  tmx send-keys -t e2e Escape
  wait_for 15 screen_has " Configuration " || fail "Esc did not open the configuration dialog"
  tmx send-keys -t e2e Space
  wait_for 15 screen_has "Client ID" || fail "Space on Broker did not select IBKR"
  tmx send-keys -t e2e Tab
  tmx send-keys -t e2e -l " 127.0.0.1:4100 "
  tmx send-keys -t e2e Tab
  tmx send-keys -t e2e -l "7x7"
  wait_for 15 screen_has "77▌" || fail "the client id was not typed"
  tmx send-keys -t e2e Enter
  wait_for 15 screen_has "Config saved" || fail "no save outcome in the footer"
  screen_has " Configuration " && fail "the dialog stayed open after saving"
  grep -qx 'broker_type = "ibkr"' "$config_file" || fail "broker kind not saved: $(cat "$config_file")"
  grep -qx 'gateway_address = "127.0.0.1:4100"' "$config_file" ||
    fail "gateway not saved: $(cat "$config_file")"
  grep -qx 'client_id = 77' "$config_file" || fail "client id not saved: $(cat "$config_file")"
fi

tmx send-keys -t e2e q
ended_with 0
terminal_given_back
echo "ok (screen checked: $drawn)"
