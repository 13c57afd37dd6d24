#!/usr/bin/env bash
# The built terminal in tmux with what it waits on outside it stalled.
# A Secret Service that takes no calls (its daemon stopped) and a legacy
# password in the file: the screen shows at once, Esc opens the dialog at
# once and its line then says the store did not answer, c answers with the
# same, and after q one line on standard error says the password is still in
# the file in the clear. A terminal that takes no output (its flow stopped
# while a frame is being written): SIGTERM ends the program with the modes
# given back within the grace, and SIGTSTP stops it at once.
# Usage: stalled_store_terminal_e2e_tmux_test.sh <quendrix-tui> <source dir>
set -euo pipefail
binary=$1
source_dir=$2

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-stalled-e2e

mkdir -p "$work/home" "$work/appdata/quendrix"
config="$work/appdata/quendrix/config.toml"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

daemon=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
  sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
[[ -n "$daemon" ]] || fail "no Secret Service process"
stalled_tty=""
resume() {
  kill -CONT "$daemon" 2>/dev/null || true
  if [[ -n "$stalled_tty" ]]; then flow "$stalled_tty" TCOON; fi
}
trap 'resume; e2e_cleanup' EXIT
# Stops or restarts the output of the terminal $1, as a stalled link would.
# A thread of process $1 waits in write(2): the frame that cannot go out.
write_number=$([[ "$(uname -m)" == aarch64 ]] && echo 64 || echo 1)
writing() { grep -qs "^$write_number " /proc/"$1"/task/*/syscall; }
flow() { perl -MPOSIX -e 'open(my $t, "+<", $ARGV[0]) or die "$ARGV[0]: $!";
  POSIX::tcflow(fileno($t), $ARGV[1] eq "TCOOFF" ? POSIX::TCOOFF : POSIX::TCOON) or die "$!"' "$1" "$2"; }

cat >"$config" <<TOML
[broker]
base_url = "http://127.0.0.1:9/"
username = "trader"
password = "pl41n-pw"
TOML
write_program_pane

kill -STOP "$daemon"
started=$(now_ms)
start_pane 200 30
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
took=$(($(now_ms) - started))
((took < 10000)) || fail "the screen took ${took} ms to show with the store stalled"

sent=$(now_ms)
key Escape
wait_for 15 screen_has " Configuration " || fail "Esc did not open the dialog"
took=$(($(now_ms) - sent))
((took < 4000)) || fail "Esc took ${took} ms to open the dialog with the store stalled"
wait_for 30 screen_has "did not answer within 5 s" || fail "the dialog did not say the store was silent"
key Escape
dialog_closed() { ! screen_has " Configuration "; }
wait_for 15 dialog_closed || fail "Esc did not close the dialog"
key c
wait_for 30 footer_has "Connection failed: " || fail "c did not answer"
screen_has "the credential store did not answer within 5 s" || fail "the connect did not say why"
key q
ended_with 0
grep -q "^Warning: the password is still in $config in the clear: moving it to the credential store failed (.*did not answer within 5 s)$" \
  "$work/stderr" || fail "no line about the password left in the file: $(cat "$work/stderr")"
grep -q 'password = "pl41n-pw"' "$config" || fail "the file lost its password"
kill -CONT "$daemon"
tmx kill-session -t e2e

# The terminal: the pane's shell writes the program's status and the modes
# to files after it (its own complaints too, since the terminal takes none);
# its next output waits for the flow to go on.
cat >"$config" <<TOML
[broker]
base_url = "http://127.0.0.1:9/"
TOML
cat >"$work/pane.sh" <<SH
exec 2>>"$work/shell-stderr"
"$binary" 2>>"$work/stderr"
echo "exit=\$?" >"$work/status"
stty -a >"$work/stty"
echo "pane-shell-back"
exec sleep 120
SH
modes_given_back() {
  grep -qE '(^| )echo( |$)' "$1" && grep -qE '(^| )icanon( |$)' "$1"
}

start_pane 120 30
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
stalled_tty=$(tmx display-message -p -t e2e '#{pane_tty}')
pid=$(program_pid) || fail "no program process"
flow "$stalled_tty" TCOOFF
key d  # "Not connected": a frame that cannot go out
wait_for 15 writing "$pid" || fail "no frame waits for the stalled terminal"
sent=$(now_ms)
kill -TERM "$pid"
until ended "$pid" || (($(now_ms) - sent > 30000)); do sleep 0.05; done
took=$(($(now_ms) - sent))
wait_for 15 test -s "$work/status" || fail "SIGTERM did not end the program"
[[ "$(cat "$work/status")" == "exit=143" ]] || fail "ended with $(cat "$work/status")"
((took < 8500)) || fail "SIGTERM took ${took} ms with the terminal stalled"
wait_for 15 test -s "$work/stty" || fail "no modes after the program"
modes_given_back "$work/stty" || fail "raw mode left on: $(cat "$work/stty")"
flow "$stalled_tty" TCOON
stalled_tty=""
wait_for 15 screen_has "pane-shell-back" || fail "the pane's shell did not come back"
tmx kill-session -t e2e

# Stopped from an interactive shell's job: a job of a shell with job control
# can stop (the pane's own script would be an orphaned group, which SIGTSTP
# does not stop).
cat >"$work/pane.sh" <<SH
export PS1='shell\$ '
exec bash --norc --noprofile -i
SH
start_pane 120 30
wait_for 15 screen_has 'shell$' || fail "no interactive shell"
key -l "HOME=$work/home APPDATA=$work/appdata $binary 2>>$work/stderr"
key Enter
wait_for 15 screen_has "press c to connect" || fail "the program did not start"
stalled_tty=$(tmx display-message -p -t e2e '#{pane_tty}')
pid=$(pgrep -f -n "^$binary\$") || fail "no program process"
flow "$stalled_tty" TCOOFF
key d
wait_for 15 writing "$pid" || fail "no frame waits for the stalled terminal"
kill -TSTP "$pid"
stopped() { [[ "$(ps -o stat= -p "$pid")" == T* ]]; }
for _ in $(seq 30); do stopped && break; sleep 0.1; done
stopped || fail "SIGTSTP did not stop the program within 3 s"
flow "$stalled_tty" TCOON
stalled_tty=""
wait_for 15 screen_has "Stopped" || fail "the shell did not see the program stop"
key -l fg
key Enter
wait_for 15 screen_has "Not connected" || fail "the program did not draw again after fg"
key q
wait_for 15 ended "$pid" || fail "q did not end the program after fg"
echo ok
