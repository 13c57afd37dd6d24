# shellcheck shell=bash
# Helpers of the end-to-end runs in a private tmux server. A script sets
# `binary` (the program), sources them, then calls e2e_begin; the pane is
# named e2e, and the program's standard error, where a script sends it, is
# $work/stderr.

tmx() { tmux -L "$socket" -f /dev/null "$@"; }

# The run's folder ($work) and its tmux server (named after $1), both gone
# when the script exits, as are the fake ($fake_pid, and any other fake whose
# id a script added to $other_fake_pids) and the program (its id in
# $work/pid) if they still run.
e2e_begin() {
  socket="$1-$$"
  work=$(mktemp -d)
  fake_pid=""
  other_fake_pids=()
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  tmx kill-server >/dev/null 2>&1 || true
  stop_fake
  local other
  for other in "${other_fake_pids[@]}"; do kill "$other" 2>/dev/null || true; done
  if [[ -s "$work/pid" ]]; then kill -9 "$(cat "$work/pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Runs the script again inside a private Secret Service of its own, also when
# called inside another one, so stored credentials never meet other tests.
# Call it before e2e_begin: exec skips the exit trap.
in_own_keyring() {
  local source_dir=$1
  shift
  if [[ "${QUENDRIX_E2E_OWN_KEYRING:-}" != 1 ]]; then
    exec env -u QUENDRIX_IN_KEYRING_SESSION QUENDRIX_E2E_OWN_KEYRING=1 \
      bash "$source_dir/scripts/with-keyring" bash "$0" "$@"
  fi
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmx capture-pane -p -t e2e >&2 2>/dev/null || true
  if [[ -s "${work:-}/stderr" ]]; then
    echo "--- program's standard error (its end) ---" >&2
    tail -c 4000 "$work/stderr" >&2
  fi
  exit 1
}

# Starts a fake peer (a fake program and its arguments) and waits for it to
# listen; $fake_address is then what it listens on (host:port or a URL).
start_fake() {
  # A second fake of the run must not be read from the first one's words:
  # its own redirection may empty the file only after the first look.
  rm -f "$work/fake.out"
  "$@" >"$work/fake.out" 2>&1 &
  fake_pid=$!
  wait_for 15 grep -qs "listening on" "$work/fake.out" ||
    fail "the fake did not start: $(cat "$work/fake.out")"
  fake_address=$(sed -n 's/^fake-[a-z]* listening on \([^ ]*\).*/\1/p' "$work/fake.out")
  [[ -n "$fake_address" ]] || fail "no address from the fake: $(cat "$work/fake.out")"
}
stop_fake() {
  if [[ -n "${fake_pid:-}" ]]; then
    kill "$fake_pid" 2>/dev/null || true
    wait "$fake_pid" 2>/dev/null || true
    fake_pid=""
  fi
}

# The fake platform's login in the private Secret Service: the user
# "trader" and the password $1 (s3cret-pw by default).
store_fake_login() {
  printf %s trader | secret-tool store --label=quendrix service quendrix username username
  printf %s "${1-s3cret-pw}" | secret-tool store --label=quendrix service quendrix username password
}

# The pane's usual script: the program with its standard error added to
# $work/stderr, its status written to $work/status, then a pane that stays.
write_program_pane() {
  cat >"$work/pane.sh" <<SH
"$binary" 2>>"$work/stderr"
echo "exit=\$?" >"$work/status"
exec sleep 120
SH
}

# The configuration of an IBKR session with the gateway at $1.
write_ibkr_config() {
  mkdir -p "$work/appdata/quendrix"
  cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
broker_type = "ibkr"
base_url = ""
gateway_address = "$1"
TOML
}

# A new session whose pane (width $1, height $2) runs $work/pane.sh with its
# home and configuration in $work. Arguments after the size are given to env
# in place of the default, the debug switch unset.
start_pane() {
  local width=$1 height=$2
  shift 2
  (($#)) || set -- -u QUENDRIX_DEBUG
  tmx new-session -d -s e2e -x "$width" -y "$height" \
    env "$@" TERM=xterm-256color HOME="$work/home" APPDATA="$work/appdata" \
    bash "$work/pane.sh"
}

# The program's own process: the pane's shell runs it as its child.
program_pid() { pgrep -P "$(tmx display-message -p -t e2e '#{pane_pid}')" -x "$(basename "$binary")"; }

# The pane's script writes the program's status to $work/status: it ended
# with status $1.
ended_with() {
  wait_for 15 test -s "$work/status" || fail "the program did not end"
  [[ "$(cat "$work/status")" == "exit=$1" ]] || fail "ended with $(cat "$work/status"), wanted exit=$1"
}

# The terminal is given back as it was: the pane's script printed
# "pane-shell-back" after the program, the alternate screen is left and the
# cursor shows.
terminal_given_back() {
  wait_for 15 screen_has "pane-shell-back" || fail "the pane's shell did not come back"
  alternate_is 0 || fail "the alternate screen was not left"
  [[ "$(tmx display-message -p -t e2e '#{cursor_flag}')" == 1 ]] || fail "the cursor is still hidden"
}

# A busy machine (the suite on two loaded cores) stretches every wait; a
# wait ends as soon as its state shows, so a long bound costs nothing.
e2e_wait_scale=${QUENDRIX_E2E_WAIT_SCALE:-4}

# Polls until the command succeeds, for at most $1 seconds (times the scale).
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds * e2e_wait_scale))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# With `screens_file` set, every screen seen is kept there too, each change
# once (the status lines shown among them).
screen() {
  local now
  now=$(tmx capture-pane -p -t e2e)
  if [[ -n "${screens_file:-}" && "$now" != "${last_screen:-}" ]]; then
    printf '%s\n' "$now" >>"$screens_file"
    last_screen=$now
  fi
  printf '%s\n' "$now"
}
# No pipeline into grep -q: with pipefail, a grep that stops at its first
# match can fail the whole test on the writer's broken pipe.
screen_has() {
  local now
  now=$(screen)
  [[ "$now" == *"$1"* ]]
}
# Escape and a key right after it reach the program as one Alt chord: a key
# after an Escape waits for the dialog to be gone.
order_entry_closed() { ! screen_has "Order Entry"; }
# A line of the screen matches the extended regular expression.
screen_matches() {
  local now
  now=$(screen)
  grep -qE -- "$1" <<<"$now"
}
# Any one of the texts: for a value a screen may show in one of two forms.
screen_has_any() {
  local now text
  now=$(screen)
  for text in "$@"; do
    [[ "$now" == *"$text"* ]] && return 0
  done
  return 1
}
alternate_is() { [[ "$(tmx display-message -p -t e2e '#{alternate_on}')" == "$1" ]]; }
footer_has() {
  local now
  now=$(screen)
  now=${now##*$'\n'}
  [[ "$now" == *"$1"* ]]
}
not_footer_has() { ! footer_has "$1"; }
# The footer's rows (a long status takes several) read as one text.
status_has() {
  local rows
  rows=$(screen | tail -n 4 | sed -e 's/^ //' -e 's/ *$//' | tr '\n' ' ')
  [[ "$rows" == *"$1"* ]]
}

header_has() {
  local now
  now=$(screen)
  now=${now%%$'\n'*}
  [[ "$now" == *"$1"* ]]
}
# The escape sequences tmux writes just before the header's text $1: the
# style it is drawn in, to compare with another badge's. (Captures drop
# trailing blanks: look for a badge without its last one.)
header_style_of() {
  local header sgr=$'(\e\\[[0-9;]*m)+$'
  header=$(tmx capture-pane -p -e -t e2e)
  header=${header%%$'\n'*}
  [[ "$header" == *"$1"* ]] || return 1
  header=${header%%"$1"*}
  [[ "$header" =~ $sgr ]] && printf '%q\n' "${BASH_REMATCH[0]}"
}

# Connects twice to a peer whose stream ends at once: from the end of the
# stream until d the badge says so, in the colours of DISCONNECTED, whatever
# the footer shows next (r's outcome, $1; a's refusal, no dialog opened);
# each d, c starts over and finds the stream ended again. Starts and ends
# disconnected.
ended_stream_stays_visible() {
  local refreshed=$1 disconnected_style round
  disconnected_style=$(header_style_of " DISCONNECTED") || fail "no DISCONNECTED badge"
  for round in 1 2; do
    key c
    wait_for 30 footer_has "Broker stream ended — press d, then c to reconnect" ||
      fail "the ended stream was not reported (round $round)"
    header_has " STREAM ENDED" || fail "no STREAM ENDED badge (round $round)"
    [[ "$(header_style_of " STREAM ENDED")" == "$disconnected_style" ]] ||
      fail "STREAM ENDED is drawn $(header_style_of " STREAM ENDED"), DISCONNECTED $disconnected_style"
    key r
    wait_for 15 footer_has "$refreshed" || fail "no refresh outcome after the stream ended"
    header_has " STREAM ENDED" || fail "the badge went with the footer's notice (round $round)"
    key a
    wait_for 15 footer_has "Stream ended: no account switch — press d, then c to reconnect" ||
      fail "a after the stream ended did not say so (round $round)"
    ! screen_has " Switch Account " || fail "a opened the switcher on an ended stream (round $round)"
    key d
    wait_for 15 header_has " DISCONNECTED" || fail "d did not disconnect (round $round)"
  done
}

# Recorded requests ($work/requests) whose first words begin with $1; the
# last of them; at least $2 of them (a fake records each within 20 ms).
requests_to() { grep -ac "^$1" "$work/requests" 2>/dev/null || true; }
last_request_to() { grep -a "^$1" "$work/requests" | tail -n 1; }
requests_reached() { (($(requests_to "$1") >= $2)); }
# The last of them matches the glob $2: a check to wait for, as the record
# may come after the screen has shown the answer.
last_request_matches() {
  # shellcheck disable=SC2053
  [[ "$(last_request_to "$1")" == $2 ]]
}

# The line under the symbol line names the active symbol.
active_symbol_is() {
  local now
  now=$(screen)
  now=$(sed -n 6p <<<"$now")
  [[ "$now" == "  $1  "* ]]
}

# The text of the highlighted row (white on blue), as the pane shows it.
highlighted() {
  local line
  while IFS= read -r line; do
    if [[ "$line" == *$'\e[44m'* || "$line" == *$'\e[1;37;44m'* || "$line" == *';44m'* ]]; then
      sed -e $'s/\e\\[[0-9;]*m//g' <<<"$line"
      return 0
    fi
  done < <(tmx capture-pane -p -e -t e2e)
  return 1
}
highlight_has() {
  local row
  row=$(highlighted) || return 1
  [[ "$row" == *"$1"* ]]
}

# Sends keys at once. Keys that arrive while a key's broker call runs are
# dropped by design, so a key is sent only once the screen shows the state it
# needs: the dialog it types into, or the outcome of the broker key before it
# (drawn only after that call returned).
key() {
  tmx send-keys -t e2e "$@"
}

# The order-entry dialog (b) opened, symbol $1 and quantity $2 typed, and Tab
# pressed onto the price. Opening the dialog and leaving the symbol field each
# subscribe the symbol, a broker call: the next keys wait for the field that
# call leads to.
type_symbol_and_quantity() {
  key b
  wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
  key -l "$1"
  wait_for 15 screen_has "Symbol $1▌" || fail "the symbol was not typed"
  key Tab
  wait_for 15 screen_has "Qty ▌" || fail "Tab did not move to the quantity"
  key -l "$2"
  key Tab
}

# A limit order typed into the order-entry dialog (b): symbol, quantity, price.
enter_limit_order() {
  type_symbol_and_quantity "$1" "$2"
  wait_for 15 screen_has "Price ▌" || fail "Tab did not move to the price"
  key -l "$3"
  wait_for 15 screen_has "Price $3▌" || fail "the price was not typed"
  key Enter
}

# Gone, or only a zombie waiting for its parent: either way it has ended.
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [[ -z "$state" || "$state" == Z* ]]
}
