#!/usr/bin/env bash
# The built program ended by a signal while its server runs: after SIGTERM,
# SIGINT or SIGHUP the server is gone and the program has exited 0 within a
# second, as after a close of its window.
# Usage: run_signals.sh ZUDIDO
set -euo pipefail

exe=$1
work=$(mktemp -d "/tmp/zudido signals.XXXXXX")
source "$(dirname "$0")/common.sh"
start_xvfb

# One case: NAME, the signals the program inherits as ignored ("" for none),
# the signals that must leave it running, then the ones that end it.
run_case() {
  local name=$1 ignored=$2 survived=$3 ending=$4 dir="$work/$1" app_pid server_pid sig status
  mkdir -p "$dir"
  cp "$exe" "$dir/zudido"
  write_fake_server "$dir"
  # A background job of a script starts with SIGINT ignored; a terminal's
  # shell hands its programs the default dispositions, so the test does.
  (cd "$dir" && exec env --default-signal=TERM,INT,HUP ${ignored:+--ignore-signal=$ignored} \
    ./zudido) >"$dir/zudido.log" 2>&1 &
  app_pid=$!
  wait_for find_window || fail "$name: no window captioned 'Korvalen Remote Help'"
  wait_for size_is 454 64 || fail "$name: the window is ${WIDTH}x${HEIGHT}, not 454x64"
  click_start_stop
  wait_for test -s "$dir/vnc/pid" || fail "$name: the fake server was not started"
  server_pid=$(cat "$dir/vnc/pid")

  for sig in $survived; do
    kill -s "$sig" "$app_pid"
    sleep 0.5
    kill -0 "$app_pid" 2>/dev/null || fail "$name: SIG$sig, which it inherited as ignored, ended it"
    kill -0 "$server_pid" || fail "$name: SIG$sig, which it inherited as ignored, stopped the server"
  done
  local sent=$(date +%s%N)
  for sig in $ending; do
    kill -s "$sig" "$app_pid" 2>/dev/null || true  # a second one may come after the end
  done
  wait_ms 1000 has_ended "$app_pid" || fail "$name: still running a second after SIG${ending// / SIG}"
  status=0
  wait "$app_pid" || status=$?
  [ "$status" = 0 ] || fail "$name: the program exited with status $status"
  has_ended "$server_pid" || fail "$name: the fake server outlived the program"
  echo "$name: exited 0 about $((($(date +%s%N) - sent) / 1000000)) ms after the signal, server stopped"
}

#        name             ignored  survived  ending
run_case term             ""       ""        TERM
run_case int              ""       ""        INT
run_case hup              ""       ""        HUP
# The second signal comes while the first closes the window or stops the server.
run_case term-twice       ""       ""        "TERM TERM"
run_case int-then-term    ""       ""        "INT TERM"
# Started under nohup: a hang-up stays ignored; SIGTERM still ends it well.
run_case hup-under-nohup  HUP      HUP       TERM
echo "e2e: SIGTERM, SIGINT and SIGHUP each stop the server and end the program with status 0"
