#!/usr/bin/env bash
# The built program in a real window: copied into a folder whose path holds a
# blank, beside a fake vnc/OSXvnc-server, under Xvfb, driven by xdotool.
# Usage: run_e2e.sh ZUDIDO CLOSE-WINDOW ARTIFACT-DIR REPEATER-HOST
set -euo pipefail

exe=$1 closer=$2 artifacts=$3 host=$4
mkdir -p "$artifacts"
work=$(mktemp -d "/tmp/zudido e2e.XXXXXX")
source "$(dirname "$0")/common.sh"

cp "$exe" "$work/zudido"
write_fake_server "$work"
start_xvfb

# The tool reads no options, Qt's own neither: none of these may change the
# window (a mirrored layout would also send the clicks below to the wrong
# controls).
start_tool -qwindowtitle X -reverse -style windows -geometry 10x10+0+0
caption=$(xdotool getwindowname "$win")
[ "$caption" = "Korvalen Remote Help" ] || fail "the caption is '$caption'"
# Its stored place; with no window manager on Xvfb nothing else moves it.
[ "$X" = 310 ] && [ "$Y" = 228 ] || fail "window is at $X,$Y, not at 310,228"

# "Show Log" sits at x 352, y 40 in the panel.
xdotool mousemove --window "$win" 360 50 click 1
wait_for size_is 454 219 || fail "after Show Log the window is ${WIDTH}x${HEIGHT}, not 454x219"

# The ID box: select all, clear, type; the letters must be refused.
xdotool mousemove --window "$win" 60 24 click 1
xdotool key --window "$win" ctrl+a BackSpace
xdotool type --window "$win" --delay 60 '12ab34'
sleep 0.3
import -window "$win" "$artifacts/before-start.png" 2>/dev/null || true

click_start_stop
wait_for test -s "$work/vnc/args" || fail "the fake server was not started"

expected=$(printf '%s\n' "$work/./vnc/OSXvnc-server" -repeater -connectHost "$host" \
  -connectPort 2011 -maxDepth 8 -disableScreenSaver -desktop ID:1234)
actual=$(cat "$work/vnc/args")
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the server's arguments differ"
fi
[ "$(wc -l < "$work/vnc/args")" = 11 ] || fail "the server did not receive 11 arguments"

sleep 0.5  # a few timer ticks, so the window shows "connected"
import -window "$win" "$artifacts/zudido.png" || fail "no screenshot"

read_server "$work"
server_runs || fail "the fake server is not running"

"$closer" "$win" || fail "could not ask the window to close"
wait_for has_ended "$app_pid" || fail "the program did not end after its window closed"
wait "$app_pid" || fail "the program exited with status $?"
! server_runs || fail "the fake server outlived the window: $(describe "$server_pid")"
echo "e2e: window, Show Log, ID filter, 11 arguments and shutdown all as expected"
