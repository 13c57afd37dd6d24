# Helpers of the measure-* scripts: the built program in a private tmux
# server against one of the fakes, with times and resident memory read from
# /proc. Sourced from a script that has cd'ed to the source root; it sets
# `build` (the build directory) before calling anything here.

measure_build_release() { # targets...
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  cmake -S "$PWD" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUENDRIX_BUILD_TESTS=ON -DQUENDRIX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel 4 --target "$@" >&2
}

measure_binary() { echo "$build/tui/quendrix-tui"; }
measure_fake() { find "$build/testing" -name "$1" -type f -perm -u+x | head -n 1; }

measure_work=$(mktemp -d)
measure_socket="quendrix-measure-$$"
measure_fake_pid=
measure_pid=
tmx() { tmux -L "$measure_socket" -f /dev/null "$@"; }
measure_cleanup() {
  tmx kill-server >/dev/null 2>&1 || true
  if [[ -n "$measure_fake_pid" ]]; then kill "$measure_fake_pid" 2>/dev/null || true; fi
  rm -rf "$measure_work"
}
trap measure_cleanup EXIT

now() { date +%s.%N; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts the fake TWS with a scenario and writes the configuration that
# points the program at it.
measure_start_fake_tws() { # scenario
  local port
  port=$(free_port)
  "$(measure_fake fake-tws)" --port "$port" --scenario "$1" >"$measure_work/fake.out" 2>&1 &
  measure_fake_pid=$!
  until grep -qs listening "$measure_work/fake.out"; do sleep 0.1; done
  mkdir -p "$measure_work/appdata/quendrix"
  printf '[broker]\nbroker_type = "ibkr"\nbase_url = ""\ngateway_address = "127.0.0.1:%s"\n' \
    "$port" >"$measure_work/appdata/quendrix/config.toml"
}

# Starts the fake dxTrade platform with a scenario (its user trader), the
# configuration pointing at it and the credentials in the Secret Service
# (run inside scripts/with-keyring).
measure_start_fake_dxtrade() { # scenario
  "$(measure_fake fake-dxtrade)" 0 "$1" >"$measure_work/fake.out" 2>&1 &
  measure_fake_pid=$!
  until grep -qs "listening on" "$measure_work/fake.out"; do sleep 0.1; done
  local base_url
  base_url=$(sed -n 's/^fake-dxtrade listening on //p' "$measure_work/fake.out")
  mkdir -p "$measure_work/appdata/quendrix"
  printf '[broker]\nbase_url = "%s/"\n' "$base_url" >"$measure_work/appdata/quendrix/config.toml"
  printf %s trader | secret-tool store --label=quendrix service quendrix username username
  printf %s s3cret-pw | secret-tool store --label=quendrix service quendrix username password
}

measure_order_log() { echo "$measure_work/home/.local/share/quendrix/orders.db"; }

# Rows in the order log ("none" without one).
measure_logged_rows() {
  if [[ -f "$(measure_order_log)" ]]; then
    sqlite3 "$(measure_order_log)" "SELECT count(*) FROM orders"
  else
    echo none
  fi
}

# The program replaces the pane's shell, so the pane's pid is the program's.
# With MEASURE_ORDER_LOG=off a directory stands where the order log's file
# would be, so the log cannot open.
measure_start_program() {
  mkdir -p "$measure_work/home"
  if [[ "${MEASURE_ORDER_LOG:-on}" == off ]]; then mkdir -p "$(measure_order_log)"; fi
  tmx new-session -d -s measure -x 200 -y 50 \
    "exec env TERM=xterm-256color HOME='$measure_work/home' APPDATA='$measure_work/appdata' \
      '$(measure_binary)' 2>/dev/null"
  measure_pid=$(tmx display-message -p -t measure '#{pane_pid}')
  measure_wait_for 30 "press c to connect"
}

measure_screen() { tmx capture-pane -p -t measure; }

measure_wait_for() { # seconds, extended regular expression
  local deadline=$((SECONDS + $1))
  until measure_screen | grep -qE -- "$2"; do
    if ((SECONDS >= deadline)); then
      echo "the screen never showed: $2" >&2
      measure_screen >&2
      return 1
    fi
    sleep 0.05
  done
}

# Once connected, a limit buy of 1 AAPL at the price its quote fills in;
# returns once its call is over and the order entry closed.
measure_place_order() {
  measure_wait_for 60 "Connected to dxtrade"
  tmx send-keys -t measure b
  measure_wait_for 30 "Order Entry"
  tmx send-keys -t measure -l AAPL
  measure_wait_for 30 "Symbol AAPL▌"
  tmx send-keys -t measure Tab
  measure_wait_for 30 "Qty ▌"
  tmx send-keys -t measure -l 1
  tmx send-keys -t measure Tab
  measure_wait_for 30 "Price [0-9.]+▌"
  tmx send-keys -t measure Enter
  measure_wait_for 300 "Sent: "
  tmx send-keys -t measure Escape
}

measure_rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$measure_pid/status"; }
measure_peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$measure_pid/status"; }

# Ended: gone, or a zombie that tmux has not reaped yet (kill -0 still
# succeeds on one, and tmux can take seconds to reap it).
measure_ended() {
  [[ ! -e "/proc/$measure_pid/status" ]] || grep -q '^State:.*Z' "/proc/$measure_pid/status" 2>/dev/null
}

# Sends q and prints the seconds until the program has ended.
measure_quit() {
  local started
  started=$(now)
  tmx send-keys -t measure q
  until measure_ended; do sleep 0.005; done
  awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'
}
