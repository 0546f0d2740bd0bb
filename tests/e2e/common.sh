# Shared by the end-to-end scripts: sourced, not run. Each script sets
# `work` (its temporary folder) before sourcing it.

cleanup() {
  local file
  # Whatever this shell started and still runs: Xvfb, a program that failed
  # to end.
  kill -9 $(jobs -p) 2>/dev/null || true
  # Every fake server writes its pid where it lies.
  while IFS= read -r -d '' file; do kill -9 "$(cat "$file")" 2>/dev/null || true; done \
    < <(find "$work" -name pid -print0 2>/dev/null)
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to N tenths of a second for a command to succeed.
wait_tenths() {
  local i n=$1
  shift
  for i in $(seq 1 "$n"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to about 20 seconds for a command to succeed.
wait_for() {
  wait_tenths 200 "$@"
}

# Writes DIR/vnc/OSXvnc-server: records its pid and its arguments beside
# itself, says a client connected, then sleeps until it is ended.
write_fake_server() {
  mkdir -p "$1/vnc"
  cat > "$1/vnc/OSXvnc-server" <<'SERVER'
#!/bin/sh
dir=$(dirname "$0")
echo $$ > "$dir/pid"
for arg in "$0" "$@"; do printf '%s\n' "$arg"; done > "$dir/args.part"
mv "$dir/args.part" "$dir/args"
echo "Client Connected" >&2
exec sleep 300
SERVER
  chmod +x "$1/vnc/OSXvnc-server"
}

# Starts Xvfb on a free display and exports DISPLAY.
start_xvfb() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  exec 5>&-
  wait_for test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# Sets `win` to the program's window, found by its exact caption.
find_window() {
  win=$(xdotool search --onlyvisible --name '^Korvalen Remote Help$' 2>/dev/null | head -n1)
  [ -n "$win" ]
}

# Reads the window's geometry into X, Y, WIDTH and HEIGHT; true when the
# size is WIDTH x HEIGHT as given.
size_is() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
}

# Clicks "Start VNC" (x 96, y 10, 96 x 28 in the panel).
click_start() {
  xdotool mousemove --window "$win" 144 24 click 1
}

# True once process PID has ended; this shell collects its children as they
# end, and `wait PID` then still gives the exit status.
has_ended() {
  ! kill -0 "$1" 2>/dev/null
}
