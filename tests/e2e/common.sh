# Shared by the end-to-end scripts: sourced, not run. Each script sets
# `work` (its temporary folder) before sourcing it; a script that has more
# to clean up defines before_cleanup, which is called first with the
# script's exit status.

source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

cleanup() {
  local status=$? file pid start
  if declare -F before_cleanup >/dev/null; then
    before_cleanup "$status" || true
  fi
  # A failure that may be Xvfb's shows what it said.
  if [ "$status" != 0 ] && [ -s "$work/xvfb.log" ]; then
    echo "Xvfb's log:" >&2
    tail -n 20 "$work/xvfb.log" >&2
  fi
  # Whatever this shell started and still runs, at once, but Xvfb.
  for pid in $(jobs -p); do
    [ "$pid" = "${xvfb_pid:-}" ] || signal_child KILL "$pid"
  done
  # The fake servers, children of the tool, record "pid start-time" where
  # they lie; one that has ended may have left its pid to someone else.
  while IFS= read -r -d '' file; do
    pid="" start=""
    { read -r pid start < "$file"; } 2>/dev/null || true
    signal_same KILL "$pid" "$start"
  done < <(find "$work" -name pid -print0 2>/dev/null)
  # Xvfb by SIGTERM, so that it removes its socket and lock file.
  if [ -n "${xvfb_pid:-}" ] && own_child "$xvfb_pid"; then
    signal_child TERM "$xvfb_pid"
    wait_ms 2000 has_ended "$xvfb_pid" || signal_child KILL "$xvfb_pid"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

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

# Waits up to MS milliseconds of the wall clock for a command to succeed,
# 10 ms apart (a bound on the time, not on the tries: some commands take
# long).
wait_ms() {
  local end=$((${EPOCHREALTIME/./} + $1 * 1000))
  shift
  until "$@"; do
    ((${EPOCHREALTIME/./} < end)) || return 1
    pause 0.01
  done
}

# Waits up to $wait_for_ms milliseconds (20 seconds unless the script set
# another bound) for a command to succeed. The command runs anew each try:
# pass a function, not a value computed once, such as `test -z "$(...)"`.
wait_for() {
  wait_ms "${wait_for_ms:-20000}" "$@"
}

# Writes DIR/vnc/OSXvnc-server: records the mask of the signals it was
# started with ignored (DIR/vnc/sigign: SigIgn, hexadecimal, bit N-1 for
# signal N), its pid and start time beside itself (DIR/vnc/pid, "pid
# start-time"), then its arguments, says a client connected, then sleeps
# until it is ended. read_server reads the pid record.
write_fake_server() {
  mkdir -p "$1/vnc"
  cat > "$1/vnc/OSXvnc-server" <<'SERVER'
#!/bin/sh
dir=$(dirname "$0")
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > "$dir/sigign"
# Field 22 of its stat; its name, OSXvnc-server, holds no blank or ")".
start_time() {
  read -r stat < /proc/$$/stat
  set -- $stat
  shift 21
  echo "$1"
}
echo "$$ $(start_time)" > "$dir/pid.part"
mv "$dir/pid.part" "$dir/pid"
for arg in "$0" "$@"; do printf '%s\n' "$arg"; done > "$dir/args.part"
mv "$dir/args.part" "$dir/args"
echo "Client Connected" >&2
exec sleep 300
SERVER
  chmod +x "$1/vnc/OSXvnc-server"
}

# Sets server_pid and server_start from the record of the fake server in
# DIR/vnc.
read_server() {
  read -r server_pid server_start < "$1/vnc/pid"
}

# True while the fake server read by read_server runs.
server_runs() {
  alive "$server_pid" "$server_start"
}

# Starts Xvfb on a free display, no TCP; sets xvfb_pid and exports DISPLAY.
# -noreset: an X server resets when its last client leaves, and a client
# that connects during the reset (the next program, right after the last
# one ended) is turned away ("could not connect to display") or left
# hanging in the connection's set-up.
start_xvfb() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 5>&-
  wait_for test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Sets `win` to the program's window, found by its exact caption. One try
# is bounded too: a search that gets no answer from the X server must not
# hold the wait around it.
find_window() {
  win=$(timeout 5 xdotool search --onlyvisible --name '^Korvalen Remote Help$' 2>/dev/null |
    head -n1)
  [ -n "$win" ]
}

# Reads the window's geometry into X, Y, WIDTH and HEIGHT; true when the
# size is WIDTH x HEIGHT as given.
size_is() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
}

# Starts $work/zudido by its full path, from another folder (so that its
# server is found beside the executable, not in the current directory),
# with the arguments given, and waits for its window at the panel's height;
# sets app_pid, app_session and win. Its output goes to
# $artifacts/zudido.log. It runs in a session of its own (setsid in the same process: a
# background job of a script leads no process group), so that what it
# starts can be told by its session id after it has gone: that id is not
# given to another process while any member of the session is left.
start_tool() {
  (cd / && exec setsid "$work/zudido" "$@") >"$artifacts/zudido.log" 2>&1 &
  app_pid=$!
  wait_for find_window || fail "no window captioned 'Korvalen Remote Help'"
  wait_for size_is 454 64 || fail "window is ${WIDTH}x${HEIGHT}, not 454x64"
  proc_stat "$app_pid" && [ "$stat_session" = "$app_pid" ] && [ "$stat_comm" = zudido ] ||
    fail "the tool does not lead a session of its own: $(describe "$app_pid")"
  app_session=$app_pid
}

# Clicks "Start VNC" / "Stop VNC" (x 96, y 10, 96 x 28 in the panel).
click_start_stop() {
  xdotool mousemove --window "$win" 144 24 click 1
}
