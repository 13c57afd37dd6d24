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
