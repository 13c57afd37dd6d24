#!/usr/bin/env bash
# The built terminal at 80 columns against the fake dxTrade platform, which
# pushes working orders of 100000 at a limit of 104250.25 and 12500 at
# 38950: each figure shows whole, never cut to a smaller number.
# Usage: long_figures_e2e_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir>
set -euo pipefail
binary=$1
fake=$2
source_dir=$3

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-figures-e2e

start_fake "$fake" 0 long-figures
mkdir -p "$work/home" "$work/appdata/quendrix"
printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/appdata/quendrix/config.toml"
store_fake_login

write_program_pane
start_pane 80 24
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no connection"
wait_for 15 screen_has "BIGLMT" || fail "the orders of long figures did not arrive"

screen_matches "BIGQTY .* 100000 +104250\.25 " || fail "the order of 100000 at 104250.25 is not shown whole"
screen_matches "BIGLMT .* 12500 +38950 " || fail "the order of 12500 at 38950 is not shown whole"

key q
ended_with 0
echo ok
