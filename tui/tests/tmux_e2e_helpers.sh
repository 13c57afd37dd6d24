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

# Polls until the command succeeds, for at most $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

screen() { tmx capture-pane -p -t e2e; }
screen_has() { screen | grep -qF -- "$1"; }
alternate_is() { [[ "$(tmx display-message -p -t e2e '#{alternate_on}')" == "$1" ]]; }
footer_has() { screen | tail -n 1 | grep -qF -- "$1"; }

# A key, then a short pause: keys that arrive while a broker call runs are dropped.
key() {
  tmx send-keys -t e2e "$@"
  sleep 0.3
}

# A limit order typed into the order-entry dialog (b): symbol, quantity, price.
enter_limit_order() {
  key b
  wait_for 15 screen_has "Order Entry" || fail "b did not open the order entry"
  key -l "$1"
  key Tab
  key -l "$2"
  key Tab
  key -l "$3"
  key Enter
}
