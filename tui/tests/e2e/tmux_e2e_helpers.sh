# Helpers of the end-to-end runs in a private tmux server; sourced after
# setting `socket` (the tmux server's name). The pane is named e2e.
# A script may define `show_more_on_failure` to print more after the screen.

tmx() { tmux -L "$socket" -f /dev/null "$@"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmx capture-pane -p -t e2e >&2 2>/dev/null || true
  if declare -F show_more_on_failure >/dev/null; then show_more_on_failure >&2; fi
  exit 1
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

# Sends keys at once. Keys that arrive while a key's broker call runs are
# dropped by design, so a key is sent only once the screen shows the state it
# needs: the dialog it types into, or the outcome of the broker key before it
# (drawn only after that call returned).
key() {
  tmx send-keys -t e2e "$@"
}

# A limit order typed into the order-entry dialog (b): symbol, quantity, price.
# Opening the dialog and leaving the symbol field each subscribe the symbol,
# a broker call: the next keys wait for the field that call leads to.
enter_limit_order() {
  key b
  wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
  key -l "$1"
  wait_for 15 screen_has "Symbol $1▌" || fail "the symbol was not typed"
  key Tab
  wait_for 15 screen_has "Qty ▌" || fail "Tab did not move to the quantity"
  key -l "$2"
  key Tab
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
