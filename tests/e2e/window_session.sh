# Sourced by the end-to-end scripts: failing, bounded waits, an Xvfb of the
# script's own and the built tool's window on it. The script sets $work (a
# temporary folder holding zudido) and $artifacts, and kills $xvfb_pid and
# $app_pid when it ends.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Pauses without starting a process (a `sleep` costs a process start each
# time, which would blur the waits that measure): a read that times out on
# a FIFO that this shell holds open at both ends, so it never ends.
mkfifo "$work/pause"
exec {pause_fd}<>"$work/pause"
pause() { read -r -t "$1" -u "$pause_fd" _ || true; }

# Waits up to 20 seconds of the wall clock for a command to succeed, 10 ms
# apart (a bound on the time, not on the tries: some commands take long).
wait_for() {
  local end=$((${EPOCHREALTIME/./} + 20000000))
  until "$@"; do
    ((${EPOCHREALTIME/./} < end)) || return 1
    pause 0.01
  done
}

# Xvfb on a display number of its own choosing, no TCP; sets DISPLAY.
start_xvfb() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  wait_for test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

find_window() { win=$(xdotool search --onlyvisible --name '^Korvalen Remote Help$' 2>/dev/null | head -n1); [ -n "$win" ]; }

size_is() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
}

# Starts the tool by its full path, from another folder (so that its server
# is found beside the executable, not in the current directory), and waits
# for its window at the panel's height; sets app_pid and win.
start_tool() {
  (cd / && exec "$work/zudido") >"$artifacts/zudido.log" 2>&1 &
  app_pid=$!
  wait_for find_window || fail "no window captioned 'Korvalen Remote Help'"
  wait_for size_is 454 64 || fail "window is ${WIDTH}x${HEIGHT}, not 454x64"
}
