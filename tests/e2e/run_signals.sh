#!/usr/bin/env bash
# The built program ended by a signal while its server runs: after SIGTERM,
# SIGINT or SIGHUP the server is gone and the program has exited 0, as after
# a close of its window; also when it was started with those signals
# blocked. A signal it was started with ignored leaves it running and stays
# ignored in the server; every other one is at its default there. How long
# the end took is printed; the bound on it only catches a hang (a loaded
# machine, or the sanitizers, take far longer than an idle one).
# Usage: run_signals.sh ZUDIDO
set -euo pipefail

exe=$1
work=$(mktemp -d "/tmp/zudido signals.XXXXXX")
source "$(dirname "$0")/common.sh"
start_xvfb

# The mask of SigIgn for the signals named (TERM INT HUP ...), in hexadecimal
# as /proc/PID/status writes it.
ignore_mask() {
  local mask=0 sig
  for sig in "$@"; do
    mask=$((mask | 1 << ($(kill -l "$sig") - 1)))
  done
  printf '%016x' "$mask"
}

# One case: NAME, the signals the program inherits as ignored ("" for none),
# those it inherits as blocked, the signals that must leave it running, then
# the ones that end it.
run_case() {
  local name=$1 ignored=$2 blocked=$3 survived=$4 ending=$5 dir="$work/$1"
  local app_pid server_pid sig status expected
  mkdir -p "$dir"
  cp "$exe" "$dir/zudido"
  write_fake_server "$dir"
  # A background job of a script starts with SIGINT ignored; a terminal's
  # shell hands its programs the default dispositions and an empty mask, so
  # the test does (and then ignores or blocks what the case says).
  (cd "$dir" && exec env --default-signal \
    ${ignored:+--ignore-signal=${ignored// /,}} ${blocked:+--block-signal=${blocked// /,}} \
    ./zudido) >"$dir/zudido.log" 2>&1 &
  app_pid=$!
  wait_for find_window || fail "$name: no window captioned 'Korvalen Remote Help'"
  wait_for size_is 454 64 || fail "$name: the window is ${WIDTH}x${HEIGHT}, not 454x64"
  click_start_stop
  wait_for test -s "$dir/vnc/pid" || fail "$name: the fake server was not started"
  read_server "$dir"
  # What the program was started with ignored, and nothing of its own.
  expected=$(ignore_mask $ignored)
  [ "$(cat "$dir/vnc/sigign")" = "$expected" ] ||
    fail "$name: the server started with the signals $(cat "$dir/vnc/sigign") ignored, not $expected"

  for sig in $survived; do
    signal_child "$sig" "$app_pid"
    sleep 0.5
    ! has_ended "$app_pid" || fail "$name: SIG$sig, which it inherited as ignored, ended it"
    server_runs || fail "$name: SIG$sig, which it inherited as ignored, stopped the server"
  done
  local sent=${EPOCHREALTIME/./} ended
  for sig in $ending; do
    signal_child "$sig" "$app_pid"  # a second one may come after the end
  done
  wait_for has_ended "$app_pid" ||
    fail "$name: still running ${wait_for_ms:-20000} ms after SIG${ending// / SIG}"
  ended=${EPOCHREALTIME/./}
  status=0
  wait "$app_pid" || status=$?
  [ "$status" = 0 ] || fail "$name: the program exited with status $status"
  ! server_runs || fail "$name: the fake server outlived the program: $(describe "$server_pid")"
  echo "figure $name: exited 0 $(((ended - sent) / 1000)) ms after the signal, server stopped"
}

#        name                ignored  blocked         survived  ending
run_case term                ""       ""              ""        TERM
run_case int                 ""       ""              ""        INT
run_case hup                 ""       ""              ""        HUP
# The second signal comes while the first closes the window or stops the server.
run_case term-twice          ""       ""              ""        "TERM TERM"
run_case int-then-term       ""       ""              ""        "INT TERM"
# Started under nohup: a hang-up stays ignored, in the server too; SIGTERM
# still ends it well.
run_case hup-under-nohup     HUP      ""              HUP       TERM
# A script's background job: SIGINT ignored.
run_case int-background-job  INT      ""              INT       TERM
# Started with the signals blocked, which execve keeps.
run_case term-blocked        ""       TERM            ""        TERM
run_case all-blocked         ""       "TERM INT HUP"  ""        HUP
echo "e2e: SIGTERM, SIGINT and SIGHUP each stop the server and end the program with status 0"
