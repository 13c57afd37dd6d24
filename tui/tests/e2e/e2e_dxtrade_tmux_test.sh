#!/usr/bin/env bash
# The built terminal against the fake dxTrade platform, both as their own
# processes, driven in tmux as a user would: store the credentials in the
# configuration dialog (a real Secret Service), connect, read the screen,
# subscribe by choosing a symbol, buy with a hotkey, see the pushed order in
# the table and the order log, cancel, clear the filled price of an order and
# send the one typed, switch account, lose the push channel and reconnect;
# then a refused login; then a push channel that closes right after its
# snapshot, its ended stream shown until d (r and a saying it ended); then a
# push channel gone silent behind a dead link, ended within 60 s, beside a
# quiet one that answers pings and stays connected.
# With --secrets the same session runs with debug traces on and a debug log,
# every screen seen is kept, against a platform that echoes secrets: the
# password (with a quote, a backslash and a non-ASCII letter) in a login
# refusal and a 401, a cookie set by a REST answer in the next answers and
# a 500 (the password also as an error page shows it: HTML references,
# script escapes, capitals). Afterwards no password, cookie value or CSRF token may stand, in any
# form, in standard error, the debug log, the configuration file, the order
# log or any screen.
# Usage: e2e_dxtrade_tmux_test.sh <quendrix-tui> <fake-dxtrade> <source dir> [--secrets]
set -euo pipefail
binary=$1
fake=$2
source_dir=$3
secrets_mode=false
[[ "${4:-}" == --secrets ]] && secrets_mode=true

# shellcheck source=tmux_e2e_helpers.sh
source "$(dirname "$0")/tmux_e2e_helpers.sh"
in_own_keyring "$source_dir" "$@"
e2e_begin quendrix-dx-e2e
# Every screen seen is kept: the status lines shown among them.
screens_file="$work/screens"

file_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
file_matches() { grep -qaE -- "$2" "$1" 2>/dev/null; }

scenario=dxtrade
password=s3cret-pw
wrong_password=wrong-pw
if $secrets_mode; then
  scenario=secret-echoes
  password='pa"ss\w0rd-é'
  wrong_password='wr0ng"pa\ss-ü'
fi

# The fake platform on a free port of 127.0.0.1.
start_fake "$fake" 0 "$scenario" --record "$work/requests"
base_url=$fake_address

mkdir -p "$work/home" "$work/appdata/quendrix"
cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$base_url/"
TOML

debug_env=(-u QUENDRIX_DEBUG)
debug_args=()
if $secrets_mode; then
  debug_env=(QUENDRIX_DEBUG=1)
  debug_args=(--debug-log "$work/debug.log")
fi

start_terminal() {
  cat >"$work/pane.sh" <<SH
"$binary" ${debug_args[*]} 2>>"$work/stderr"
echo "exit=\$?" >"$work/status"
exec sleep 120
SH
  rm -f "$work/status"
  start_pane 160 45 "${debug_env[@]}"
  wait_for 15 screen_has "press c to connect" || fail "the program did not start"
}

quit_terminal() {
  tmx send-keys -t e2e q
  ended_with 0
  tmx kill-session -t e2e
}

# Credentials go to the Secret Service through the configuration dialog.
save_credentials() {
  tmx send-keys -t e2e Escape
  wait_for 15 screen_has " Configuration " || fail "Esc did not open the configuration dialog"
  tmx send-keys -t e2e Tab Tab
  tmx send-keys -t e2e -N 40 BSpace
  tmx send-keys -t e2e -l "$1"
  tmx send-keys -t e2e Tab
  tmx send-keys -t e2e -N 40 BSpace
  tmx send-keys -t e2e -l "$2"
  tmx send-keys -t e2e Enter
  wait_for 15 screen_has "Config saved" || fail "the dialog did not save"
}

thread_count() { ls "/proc/$1/task" | wc -l; }
threads_are() { [[ "$(thread_count "$1")" == "$2" ]]; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start_terminal
save_credentials trader "$password"
pid=$(program_pid) || fail "no program process"
threads_before_connect=$(thread_count "$pid")
[[ "$(secret-tool lookup service quendrix username username)" == trader ]] ||
  fail "the user name is not in the Secret Service"

key c
wait_for 30 screen_has "Connected to dxtrade" || fail "no connection"
# The snapshot may still be arriving when the status says connected.
wait_for 15 screen_has "PAPER-1" || fail "no account"
wait_for 15 screen_has "PAPER" || fail "no paper marker"
# Each form is waited for together: the first alone would spend the whole
# wait when the screen shows the other, and the second would be one look.
wait_for 15 screen_has_any "100,250.50" "100250.50" || fail "no equity"
wait_for 15 screen_has "AAPL" || fail "no position"
wait_for 15 screen_has "MSFT" || fail "no working order"

# Selecting the position makes its symbol active and subscribes it: the
# platform pushes its quote.
key j
wait_for 15 screen_has "150.30" || fail "no quote line for AAPL"

# Shift+! buys 1 at the ask: pre-check, then the order (the fake refuses an
# order without a pre-check of the same body); its ORDERS push shows.
key '!'
wait_for 15 screen_has '"orderId":"101"' || fail "the hotkey order was not accepted"
wait_for 15 screen_has "Orders (2)" || fail "no pushed order in the table"
screen_matches "AAPL +BUY +LIMIT +1 +150\.30 .*WORKING" || fail "the pushed order row is wrong"
# The fake builds its pushed order from the order request's body.
db="$work/home/.local/share/quendrix/orders.db"
logged() {
  sqlite3 "$db" "select account_id, instrument, side, order_type, quantity, limit_price, tif
                 from orders where order_id = '101' and status = '$1'" 2>/dev/null
}
order_logged() { [[ "$(logged WORKING)" == "PAPER-1|AAPL|BUY|LIMIT|1.0|150.3|DAY" ]]; }
wait_for 15 order_logged ||
  fail "the pushed order is not in the order log: $(sqlite3 "$db" 'select * from orders' 2>&1)"

# x on the orders table cancels the selected order.
key Tab
key x
wait_for 15 screen_has "Cancelling" || fail "no cancel"
wait_for 15 screen_has "CANCELLED" || fail "the cancel was not pushed"

# b on the AAPL order fills the untouched price from its quote. Cleared
# with more Backspaces than it has characters, the price stays empty, and
# the platform receives exactly the price typed next.
key b
wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
wait_for 15 screen_has "Price 150.3 " || fail "the untouched price was not filled from the quote"
key -l 2
key Tab
wait_for 15 screen_has "Price 150.3▌" || fail "Tab did not move to the price"
key -N 10 BSpace
wait_for 15 screen_has "Price ▌" || fail "Backspace did not empty the price"
key -l 149.5
wait_for 15 screen_has "Price 149.5▌" || fail "the new price was not typed"
key Enter
wait_for 15 screen_has '"orderId":"102"' || fail "the order at the typed price was not accepted"
placed_order() { grep -a '^POST /api/orders/single ' "$work/requests" | tail -n 1; }
[[ "$(placed_order)" == *'"limitPrice":149.5,'* || "$(placed_order)" == *'"limitPrice":149.5}'* ]] ||
  fail "the platform received another price: $(placed_order)"
key Escape
wait_for 15 order_entry_closed || fail "Escape did not close the order entry"

# a switches to the second account; the platform pushes its state.
key a
wait_for 15 screen_has "PAPER-2" || fail "no account list"
key Down
key Enter
wait_for 15 screen_has_any "50,125.25" "50125.25" || fail "no switch to PAPER-2"

# The platform resets the push channel: the status says so, the push reader
# ends (the order logger stays) and nothing spins; d then c connects anew.
kill -USR1 "$fake_pid"
wait_for 15 footer_has "Broker stream ended — press d, then c to reconnect" ||
  fail "the reset push channel was not reported"
wait_for 15 threads_are "$pid" "$((threads_before_connect + 1))" ||
  fail "threads after the stream ended: $(thread_count "$pid"), before connect: $threads_before_connect"
ticks=$(cpu_ticks "$pid")
sleep 3
spent=$(($(cpu_ticks "$pid") - ticks))
# A spinning thread would spend all 3 s (300 ticks at 100 Hz); idle spends a few.
((spent * 100 < 3 * $(getconf CLK_TCK) * 50)) || fail "busy after the stream ended: $spent ticks in 3 s"
key d
wait_for 15 footer_has "Disconnected" || fail "d did not disconnect"
# The session's threads end; the order logger stays for the next one.
wait_for 15 threads_are "$pid" "$((threads_before_connect + 1))" ||
  fail "threads after d: $(thread_count "$pid"), before connect: $threads_before_connect"
key c
wait_for 30 footer_has "Connected to dxtrade" || fail "no reconnection after the stream ended"
wait_for 15 screen_has "PAPER-2" || fail "no account after reconnecting"

quit_terminal

# A wrong password: the refusal shows the platform's answer.
start_terminal
save_credentials trader "$wrong_password"
key c
wait_for 30 screen_has "login failed: Login failed:" || fail "no login refusal"
# The answer's indentation: each line break one space on the status line.
status_has 'Login failed: {   "loginInfoTO": {     "message": "Invalid credentials' ||
  fail "the refusal's line breaks are not one space each"
# The platform answers this user 401, the body echoing the password.
if $secrets_mode; then
  save_credentials locked-out "$password"
  key c
  wait_for 30 screen_has "HTTP 401" || fail "no 401 refusal"
fi
quit_terminal

# A push channel that sends its snapshot, then a close frame, then nothing:
# the ended stream stays visible. (CONNECTED may show for the moment between
# the connect and the reader meeting the close frame: the stream still ran.)
stream_end_stays_visible() {
  stop_fake
  start_fake "$fake" 0 closes-after-snapshot
  cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"
TOML
  start_terminal
  save_credentials trader "$password"
  ended_stream_stays_visible "Stream ended: nothing refreshed — press d, then c to reconnect"
  quit_terminal
}
$secrets_mode || stream_end_stays_visible

# Two terminals at once, each against a platform that pushes nothing after
# its snapshot: one answers pings (the pane "quiet"), the other reads nothing
# any more, as behind a dead link (the pane e2e). The silent one's stream
# ends within 60 s of the connect, as a closed stream does; by then the quiet
# one has passed its ping and the wait for its answer, and is still connected.
silent_link_ends_the_stream() {
  local quiet_connected_at silent_connected_at ended_after
  stop_fake
  store_fake_login "$password"
  start_fake "$fake" 0 quiet-push
  other_fake_pids+=("$fake_pid")
  fake_pid=""
  mkdir -p "$work/quiet/appdata/quendrix" "$work/quiet/home"
  printf '[broker]\nbase_url = "%s/"\n' "$fake_address" >"$work/quiet/appdata/quendrix/config.toml"
  tmx new-session -d -s quiet -x 160 -y 45 env -u QUENDRIX_DEBUG TERM=xterm-256color \
    HOME="$work/quiet/home" APPDATA="$work/quiet/appdata" "$binary"
  quiet_screen() { tmx capture-pane -p -t quiet; }
  quiet_has() { [[ "$(quiet_screen)" == *"$1"* ]]; }
  wait_for 15 quiet_has "press c to connect" || fail "the quiet pane's program did not start"
  tmx send-keys -t quiet c
  wait_for 30 quiet_has "Connected to dxtrade" || fail "the quiet pane did not connect"
  quiet_connected_at=$SECONDS

  start_fake "$fake" 0 silent-push
  cat >"$work/appdata/quendrix/config.toml" <<TOML
[broker]
base_url = "$fake_address/"
TOML
  start_terminal
  key c
  wait_for 30 footer_has "Connected to dxtrade" || fail "no connection to the silent platform"
  header_has " CONNECTED" || fail "not shown connected at first"
  silent_connected_at=$SECONDS
  wait_for 60 footer_has "Broker stream ended — press d, then c to reconnect" ||
    fail "the silent link was never found dead"
  ended_after=$((SECONDS - silent_connected_at))
  ((ended_after <= 60)) || fail "the silent link was found dead only after $ended_after s"
  header_has " STREAM ENDED" || fail "no STREAM ENDED badge for the silent link"

  (((SECONDS - quiet_connected_at) > 35)) || fail "the quiet pane was looked at too early"
  [[ "$(quiet_screen | head -n 1)" == *" CONNECTED"* ]] ||
    fail "the quiet platform's stream did not stay connected: $(quiet_screen)"
  quiet_has "Broker stream ended" && fail "the quiet platform's stream ended"
  tmx send-keys -t quiet q
  quit_terminal
}
$secrets_mode || silent_link_ends_the_stream

if $secrets_mode; then
  # What was written is there to search: debug traces, the log, the orders.
  file_has "$work/stderr" "[ws] Got message type=ORDERS" || fail "no debug traces on standard error"
  file_has "$work/debug.log" "connected to dxtrade" || fail "no debug log"
  file_has "$work/screens" "Connected to dxtrade" || fail "no screens kept"
  grep -rqaF "AAPL" "$work/home/.local/share/quendrix" || fail "no order log"
  # Everything the program could write to: the configuration and order log
  # live under these two folders.
  places=("$work/stderr" "$work/debug.log" "$work/screens" "$work/appdata" "$work/home")
  # The echoes were made and shown, masked.
  file_matches "$work/stderr" '\[order\] pre-check response: .*"echo":".*ROT=\*\*\*' ||
    fail "no echo of the cookies in the pre-check answer"
  file_matches "$work/stderr" 'historyToOrders failed: HTTP 500.*ROT=\*\*\*' ||
    fail "no echo of the cookies in the failing order history"
  # What holds no secret stays readable: a flag cookie's short value, and
  # members whose names merely contain a secret's word.
  file_has "$work/stderr" '[order] pre-check response: {"margin":{"initialMargin":150.25},"commission":1.0,"success":true,"tradingSession":"REGULAR","echo":' ||
    fail "plain members of the pre-check answer masked"
  file_matches "$work/stderr" '\[order\] pre-check response: .*"echo":".*consent=true' ||
    fail "the flag cookie masked in the pre-check answer"
  file_has "$work/screens" "Invalid credentials for password *** (***)" ||
    fail "no echo of the password in the refusal"
  # Both passwords in each form they take in a text: as is, JSON-escaped
  # (past ASCII as is or as \u escapes), percent-encoded, as HTML
  # references, as script escapes (as sent and JSON-escaped) and in capitals;
  # every cookie value the platform set but the account cookie (an account
  # id, shown by design), and the CSRF token.
  secrets=(
    'pa"ss\w0rd-é' 'pa\"ss\\w0rd-é' 'pa\"ss\\w0rd-\u00e9' 'pa%22ss%5Cw0rd-%C3%A9'
    'pa&#34;ss&#92;w0rd&#45;&#xE9;' 'pa\x22ss\x5Cw0rd' 'pa\\x22ss\\x5Cw0rd' 'PA\"SS\\W0RD-'
    'wr0ng"pa\ss-ü' 'wr0ng\"pa\\ss-ü' 'wr0ng\"pa\\ss-\u00fc' 'wr0ng%22pa%5Css-%C3%BC'
    'wr0ng&#34;pa&#92;ss&#45;&#xFC;' 'wr0ng\x22pa\x5Css' 'wr0ng\\x22pa\\x5Css' 'WR0NG\"PA\\SS-'
    landing-5e55i0n f1d0-visitor auth-0ff1ce-5e55 rotated-secret-123 csrf-7f3a9c1e
  )
  for secret in "${secrets[@]}"; do
    # Case aside: percent-encoding may write its hex digits either way.
    if found=$(grep -rlaiF -- "$secret" "${places[@]}"); then
      fail "\"$secret\" written to: $found"
    fi
  done
fi
echo ok
