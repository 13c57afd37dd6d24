#!/usr/bin/env bash
# The built terminal with standard error left on the terminal, against peers
# whose texts hold a window-title change, screen and history clears and line
# breaks: a dxTrade pre-check answer (also holding a right-to-left override
# and a line separator) and account id (holding those two), and a TWS
# refusing the P&L subscription and an order. The screen shows the account id
# with replacement characters, its figures in written order. After q the
# held lines come out showing those controls as text: the pane keeps its
# title and the shell's earlier text, each message is one line there and in
# the debug log, and neither holds a raw control.
# Usage: peer_controls_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <fake-tws> <source dir>
set -euo pipefail
binary=$1
fake_dxtrade=$2
fake_tws=$3
source_dir=$4

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
# A keyring of its own: start-up moves the dxTrade file's credentials into it.
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-peer-controls-e2e
mkdir -p "$work/home" "$work/appdata/quendrix"

# What both fakes put in their texts, as the held lines must show it.
shown_controls='^[]0;peer-title^G^[[2J^[[3J'
# The dxTrade pre-check's override and line separator as they must show
# there: what a bidi terminal would turn around, and a space.
shown_format='^[[3J\u202E12-34 "'
# Raw controls that none of the held lines or the debug log may keep: ESC,
# BEL, CR, U+202E and U+2028.
raw_controls=$'\x1b|\x07|\r|\xe2\x80\xae|\xe2\x80\xa8'

# The whole terminal as the pane shows it, wrapped lines joined, history
# included.
pane_text() { tmx capture-pane -p -J -S - -t e2e; }
pane_title() { tmx display-message -p -t e2e '#{pane_title}'; }

# Starts the program with standard error on the pane, after a line of the
# pane's shell that must survive it.
start_program() {
  rm -f "$work/status" "$work/debug.log"
  cat >"$work/pane.sh" <<SH
echo "pane-shell-before"
"$binary" --debug-log "$work/debug.log"
echo "exit=\$?" >"$work/status"
echo "pane-shell-back"
exec sleep 120
SH
  start_pane 200 45
  wait_for 15 screen_has "press c to connect" || fail "the program did not start"
  title_before=$(pane_title)
}

# Quits and checks what the terminal and the debug log were left with: every
# message holding the controls ($@: a prefix and an ending of each, pairs)
# is one line in both, showing them.
quit_and_check() {
  key q
  ended_with 0
  terminal_given_back
  [[ "$(pane_title)" == "$title_before" ]] ||
    fail "the pane's title changed from \"$title_before\" to \"$(pane_title)\""
  local text log
  text=$(pane_text)
  grep -qxF "pane-shell-before" <<<"$text" || fail "the shell's earlier text is gone: $text"
  log=$(cat "$work/debug.log")
  if LC_ALL=C grep -qE "$raw_controls" "$work/debug.log"; then
    fail "a raw control reached the debug log: $(od -c "$work/debug.log" | head -n 20)"
  fi
  if LC_ALL=C grep -qE "$raw_controls" <<<"$text"; then
    fail "a raw control reached the terminal: $(od -c <<<"$text" | head -n 20)"
  fi
  while (($#)); do
    one_shown_line "$1" "$2" "$text" "terminal"
    one_shown_line "$1" "$2" "$log" "debug log"
    shift 2
  done
  tmx kill-session -t e2e
}

# Exactly one line of $3 (named $4) starts with $1, shows the controls and
# ends with $2, which the peer put after its line break.
one_shown_line() {
  local starts=$1 ends=$2 text=$3 where=$4 count
  # Through the environment: awk -v would read the backslashes of "\u202E".
  count=$(s="$starts" e="$ends" c="$shown_controls" awk '
    BEGIN { s = ENVIRON["s"]; e = ENVIRON["e"]; c = ENVIRON["c"] }
    index($0, s) == 1 && index($0, c) > 0 && substr($0, length($0) - length(e) + 1) == e { n++ }
    END { print n + 0 }' <<<"$text")
  [[ "$count" == 1 ]] ||
    fail "not one line \"$starts...$ends\" showing the controls in the $where: $text"
}

# dxTrade: a hotkey order whose pre-check answer holds the controls.
start_fake "$fake_dxtrade" 0 terminal-controls
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address"
username = "trader"
password = "s3cret-pw"
TOML
start_program
key c
wait_for 30 screen_has "Connected to dxtrade" || fail "no dxTrade connection"
wait_for 15 screen_has "PAPER�12-34�  PAPER" ||
  fail "the account id is not shown with replacements in written order: $(screen)"
wait_for 15 screen_has "AAPL" || fail "no position"
key j
wait_for 15 screen_has "150.30" || fail "no quote line for AAPL"
key '!'
wait_for 15 screen_has 'Buy AAPL ×1 @ 150.3 → {"orderId":"' || fail "the hotkey order was not accepted"
wait_for 15 grep -qF "[order] pre-check response: " "$work/debug.log" ||
  fail "the pre-check line did not reach the debug log"
quit_and_check '[order] pre-check response: {"margin":"' "$shown_format, \"commission\":1.0}"
stop_fake

# IBKR: the P&L subscription and a limit order refused with the controls.
start_fake "$fake_tws" --port 0 --scenario terminal-controls
write_ibkr_config "$fake_address"
start_program
key c
wait_for 15 footer_has "Connected to ibkr" || fail "no IBKR connection"
enter_limit_order MSFT 5 301.5
# The refusal replaces the dialog's "Sent" message as soon as it comes.
wait_for 15 screen_has_any "Sent: Order 1 submitted" "Rejected: 201 Order rejected" ||
  fail "the order was not sent"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"
wait_for 15 screen_matches "MSFT  *BUY  *LIMIT  *5  *301\.5 .*REJECTED" || fail "the order was not rejected"
wait_for 15 grep -qF "reason: no funds" "$work/debug.log" ||
  fail "the rejection did not reach the debug log: $(cat "$work/debug.log")"
# The rejection's wording around the notice text is not what is tested.
quit_and_check "[ibkr] reading P&L updates ended early: " " second line" "[ibkr] " " reason: no funds"
echo ok
