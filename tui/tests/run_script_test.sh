#!/usr/bin/env bash
# scripts/run's choice of configuration file, with a stand-in program that
# prints the words it was started with: the per-user file is created from the
# example on the first run and left alone after, XDG_CONFIG_HOME wins over
# HOME, and an explicit -c/--config is passed through with nothing created.
# Usage: run_script_test.sh <source dir>
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cat >"$work/program" <<'SH'
#!/usr/bin/env bash
printf '%s\n' "$@"
SH
chmod +x "$work/program"

# run VAR=VALUE... -- WORDS...: scripts/run with only those variables set;
# the words the program got go to $work/words.
run() {
  local vars=()
  while [[ "$1" != -- ]]; do
    vars+=("$1")
    shift
  done
  shift
  env -i PATH="$PATH" QUENDRIX_RUN_BINARY="$work/program" "${vars[@]}" \
    bash "$source_dir/scripts/run" "$@" >"$work/words" 2>"$work/stderr"
}
words_are() {
  local expected
  expected=$(printf '%s\n' "$@")
  [[ "$(cat "$work/words")" == "$expected" ]] ||
    fail "words: $(tr '\n' ' ' <"$work/words"), wanted: $*"
}

# First run with HOME only: ~/.config/quendrix/config.toml from the example.
mkdir -p "$work/home"
home_config="$work/home/.config/quendrix/config.toml"
run HOME="$work/home" -- --debug-log d.log
words_are -c "$home_config" --debug-log d.log
cmp -s "$home_config" "$source_dir/config.example.toml" || fail "the file is not the example"
grep -qF "$home_config" "$work/stderr" || fail "the first run did not say where the file is"
[[ "$(stat -c %a "$home_config")" == 600 ]] || fail "mode $(stat -c %a "$home_config")"

# Later runs keep what the user (or the program) wrote there.
printf '[broker]\nbase_url = "http://mine"\n' >"$home_config"
run HOME="$work/home" --
words_are -c "$home_config"
grep -qF 'http://mine' "$home_config" || fail "the file was overwritten"
[[ ! -s "$work/stderr" ]] || fail "a later run said: $(cat "$work/stderr")"

# XDG_CONFIG_HOME, when set, is where the file lives.
run HOME="$work/home" XDG_CONFIG_HOME="$work/xdg" --
words_are -c "$work/xdg/quendrix/config.toml"
cmp -s "$work/xdg/quendrix/config.toml" "$source_dir/config.example.toml" ||
  fail "the XDG file is not the example"

# An explicit configuration wins, in each spelling; nothing is created.
for given in "-c mine.toml" "--config mine.toml" "--config=mine.toml" "-cmine.toml"; do
  read -r -a words <<<"$given"
  run HOME="$work/fresh" -- "${words[@]}"
  words_are "${words[@]}"
  [[ ! -e "$work/fresh" ]] || fail "$given created $(find "$work/fresh")"
done
echo ok
