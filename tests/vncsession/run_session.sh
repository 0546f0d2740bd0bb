#!/usr/bin/env bash
# A whole support session on loopback: the built tool in a folder whose
# path holds a blank, the stand-in in its vnc/, the test repeater on
# 127.0.0.1:2011, and test viewers through it, under an Xvfb of its own,
# the window driven by xdotool.
# Usage: run_session.sh ZUDIDO STANDIN REPEATER VIEWER CLOSE-WINDOW WATCH-REGION ARTIFACT-DIR
set -euo pipefail

exe=$1 standin=$2 repeater=$3 viewer=$4 closer=$5 watcher=$6 artifacts=$7
id=4711
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png "$artifacts"/*.ppm "$artifacts"/*.log "$artifacts"/*.out
work=$(mktemp -d "/tmp/zudido session.XXXXXX")
app_pid="" repeater_pid="" viewer_pid="" watcher_pid=""
source "$(dirname "$0")/../e2e/common.sh"
source "$(dirname "$0")/session_processes.sh"

before_cleanup() {
  # On a failure, the window with its log in sight: the stand-in's lines.
  if [ "$1" != 0 ] && [ -n "${win:-}" ] && [ -n "$app_pid" ]; then
    xdotool mousemove --window "$win" 360 50 click 1 2>/dev/null || true
    pause 0.5
    import -window root "$artifacts/failure.png" 2>/dev/null || true
  fi
  signal_child KILL $watcher_pid $viewer_pid $app_pid
  # Whatever is left of the stand-ins and their x11vnc on this display.
  kill_session
  signal_child TERM $repeater_pid
  [ -f "$work/repeater.log" ] && cp "$work/repeater.log" "$artifacts/repeater.log"
}

# --- the repeater's log -----------------------------------------------------

# How many lines of the repeater's log are the event given.
event_count() { grep -c -E "^[0-9]+ $1\$" "$work/repeater.log" || true; }
# The time (repeater's milliseconds) of the Nth such event.
event_time() { grep -E "^[0-9]+ $1\$" "$work/repeater.log" | sed -n "$2p" | cut -d' ' -f1; }
has_events() { [ "$(event_count "$1")" -ge "$2" ]; }

# --- the window -------------------------------------------------------------

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
# The status line, lbStatus at 16,40, 144 x 23, as a checksum of its pixels.
status_sum() {
  import -window "$win" -crop 144x23+16+40 +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}
status_is() { [ "$(status_sum)" = "$1" ]; }
status_is_not() { [ "$(status_sum)" != "$1" ]; }
# Keeps a picture of the window, and of the whole display.
keep() {
  import -window "$win" "$artifacts/$1.png" 2>/dev/null || fail "no screenshot $1"
}

# Watches the status line, a millisecond apart, from now on.
watch_status() {
  "$watcher" "$win" 16 40 144 23 20000 >"$work/watch.out" 2>&1 &
  watcher_pid=$!
  wait_for grep -q '^watching' "$work/watch.out" || fail "the status watcher: $(cat "$work/watch.out")"
}
# Sets changed_at to the wall-clock milliseconds of the status line's
# first change. Not in a subshell: only this shell can wait for the watcher.
wait_status_change() {
  wait "$watcher_pid" || fail "the status did not change $1: $(cat "$work/watch.out")"
  watcher_pid=""
  changed_at=$(sed -n 's/^changed //p' "$work/watch.out")
}

# --- the viewer ---------------------------------------------------------------

# Runs a viewer in the background: its output goes to NAME.out.
start_viewer() {
  local name=$1 hold=$2
  viewer_started=$(now_ms)
  "$viewer" --port "$viewer_port" --id "$id" --frame "$artifacts/$name.ppm" --hold-ms "$hold" \
    --timeout-ms 20000 >"$artifacts/$name.out" 2>"$artifacts/$name.err" &
  viewer_pid=$!
}
viewer_says() { grep -q "^$2" "$artifacts/$1.out"; }
viewer_line() { grep "^$2 " "$artifacts/$1.out" | cut -d' ' -f2-; }
finish_viewer() {
  local name=$1
  wait "$viewer_pid" || fail "viewer $name: $(cat "$artifacts/$name.err")"
  viewer_pid=""
  [ "$(viewer_line "$name" desktop-name)" = "ID:$id" ] ||
    fail "viewer $name: desktop name \"$(viewer_line "$name" desktop-name)\", not ID:$id"
  [ "$(viewer_line "$name" framebuffer)" = 1024x768 ] ||
    fail "viewer $name: framebuffer $(viewer_line "$name" framebuffer), not the display's 1024x768"
  viewer_says "$name" "frame 1024x768 written" || fail "viewer $name wrote no frame"
}

# The differing pixels between the window's rectangle in a frame and in a
# screenshot; each colour channel may be off by 2 % (x11vnc's translation
# of the pixel format) before a pixel counts as differing.
window_difference() {
  local frame=$1 shot=$2 name=$3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  local crop="${WIDTH}x${HEIGHT}+${X}+${Y}"
  convert "$frame" -crop "$crop" +repage "$artifacts/$name-window-in-frame.png"
  convert "$shot" -crop "$crop" +repage "$artifacts/$name-window-on-screen.png"
  compare -metric AE -fuzz 2% "$artifacts/$name-window-in-frame.png" \
    "$artifacts/$name-window-on-screen.png" null: 2>&1 || true
}

# --- set-up -----------------------------------------------------------------

cp "$exe" "$work/zudido"
mkdir "$work/vnc"
cp "$standin" "$work/vnc/OSXvnc-server"

start_xvfb
# A plain backdrop, so that the window's rectangle is all the window.
xdotool mousemove 1010 750

"$repeater" --server-port 2011 --max-seconds 300 >"$work/repeater.log" 2>&1 &
repeater_pid=$!
repeater_started=$(now_ms)
wait_for grep -q '^viewer-port ' "$work/repeater.log" ||
  fail "the repeater did not start: $(cat "$work/repeater.log")"
viewer_port=$(sed -n 's/^viewer-port //p' "$work/repeater.log")

mark_session
start_tool

# "Restart automatically" at 184,40, 139 x 20: ticked first.
click 200 50
# The ID box: select all, clear, type.
click 60 24
xdotool key --window "$win" ctrl+a BackSpace
xdotool type --window "$win" --delay 30 "$id"
xdotool mousemove 1010 750
sleep 0.3
keep before-start
idle_status=$(status_sum)

# What a click costs before the tool sees it, and how finely a wait looks:
# both are inside the figures below.
looked=$(now_ms)
for _ in 1 2 3 4 5; do xdotool mousemove 1010 750; done
echo "one xdotool call takes $((($(now_ms) - looked) / 5)) ms"
looked=$(now_ms)
none_alive 1 || true
for _ in 1 2 3 4 5; do none_alive "$xvfb_pid" || true; pause 0.01; done
echo "one look for a process takes $((($(now_ms) - looked) / 5)) ms"

# --- the first viewer ---------------------------------------------------------

clicked=$(now_ms)
click_start_stop
xdotool mousemove 1010 750
wait_for has_events "server-id ID:$id" 1 || fail "no server dialled the repeater"
dial_ms=$((repeater_started + $(event_time server-accepted 1) - clicked))
echo "figure start-to-dial ${dial_ms} ms (Start clicked to the server's connection accepted by the repeater)"
wait_for status_is_not "$idle_status" || fail "the status did not change after Start"
sleep 0.3
waiting_status=$(status_sum)
keep waiting
import -window root "$work/waiting-screen.png"

# The status line shows "connected" as soon as the tool has taken the
# stand-in's "Client Connected": the first change of its pixels.
watch_status
start_viewer viewer1 2000
wait_for viewer_says viewer1 handshake-done || fail "viewer 1: no handshake: $(cat "$artifacts/viewer1.err")"
handshake_at=$((viewer_started + $(viewer_line viewer1 handshake-done)))
wait_status_change "for the viewer"
connected_ms=$((changed_at - handshake_at))
echo "figure handshake-to-connected ${connected_ms} ms (viewer's ServerInit to the status line changed)"
wait_for viewer_says viewer1 "frame " || fail "viewer 1: no frame: $(cat "$artifacts/viewer1.err")"
sleep 0.2
connected_status=$(status_sum)
keep connected
import -window root "$artifacts/connected-screen.png"
finish_viewer viewer1

# The frame was taken around the moment the status line changed: it must
# match the window as it was just before or just after.
eval "$(xdotool getwindowgeometry --shell "$win")"
tolerance=$((WIDTH * HEIGHT / 200))
diff_waiting=$(window_difference "$artifacts/viewer1.ppm" "$work/waiting-screen.png" waiting)
diff_connected=$(window_difference "$artifacts/viewer1.ppm" "$artifacts/connected-screen.png" connected)
echo "frame vs screen: $diff_waiting pixels differ from the waiting window," \
  "$diff_connected from the connected one (tolerance $tolerance of $((WIDTH * HEIGHT)))"
[[ $diff_waiting =~ ^[0-9]+$ && $diff_connected =~ ^[0-9]+$ ]] ||
  fail "compare failed: $diff_waiting / $diff_connected"
if [ "$diff_waiting" -gt "$tolerance" ] && [ "$diff_connected" -gt "$tolerance" ]; then
  fail "the viewer's frame does not show the tool's window"
fi
# And the frame is not just any picture: the window differs from the
# backdrop around it.
backdrop=$(convert "$artifacts/viewer1.ppm" -crop "${WIDTH}x${HEIGHT}+0+0" +repage png:- |
  compare -metric AE -fuzz 2% - "$artifacts/connected-window-in-frame.png" null: 2>&1 || true)
[ "${backdrop%% *}" -gt "$tolerance" ] || fail "the window's rectangle looks like the backdrop"

# --- the viewer leaves; "Restart automatically" dials again -------------------

wait_for has_events "closed ID:$id" 1 || fail "the repeater did not see viewer 1 leave"
wait_for has_events "server-id ID:$id" 2 || fail "no new server dialled after viewer 1 left"
wait_for status_is "$waiting_status" || fail "the status is not back to waiting after the restart"

# It stays two seconds, as viewer 1 does, so that the status line can be
# seen showing it however slowly a loaded machine (or the sanitizers) lets
# the tool draw it (half a second was missed). Not much longer: a session
# held some seconds was at times ended from the server's side at about
# three, which the test does not wait for.
start_viewer viewer2 2000
wait_for viewer_says viewer2 "frame " || fail "viewer 2: no frame: $(cat "$artifacts/viewer2.err")"
wait_for status_is "$connected_status" || fail "the status does not show viewer 2 connected"
finish_viewer viewer2
wait_for has_events "server-id ID:$id" 3 || fail "no new server dialled after viewer 2 left"
keep restarted

# A viewer that leaves 0.1 s after its handshake, perhaps already waiting
# before the new server dialled, is a whole session too: the tool takes its
# end and dials again.
start_viewer viewer3 100
finish_viewer viewer3
wait_for has_events "server-id ID:$id" 4 || fail "no new server dialled after the quick viewer 3 left"

# Presses "Start VNC", waits for the new server's dial and its x11vnc;
# sets dials and pids.
start_again() {
  dials=$(event_count "server-id ID:$id")
  click_start_stop
  wait_for has_events "server-id ID:$id" $((dials + 1)) || fail "Start did not dial again"
  wait_x11vnc
}

# --- "Stop VNC" ---------------------------------------------------------------

wait_x11vnc
watch_status
clicked=$(now_ms)
# xdotool returns a good 100 ms after the click it made: the wait must not
# wait for it.
click_start_stop &
clicker=$!
stop_ms=$(wait_gone "$clicked" '"Stop VNC"' $pids)
wait "$clicker"
echo "figure stop-to-x11vnc-gone ${stop_ms} ms"
wait_status_change "after Stop"
echo "  of which the click until the tool shows its stop: $((changed_at - clicked)) ms"
wait_for status_is_not "$waiting_status" || fail "the status did not change after Stop"
sleep 0.2
stopped_status=$(status_sum)
keep stopped
[ "$stopped_status" != "$connected_status" ] || fail "the stopped status looks like connected"
[ "$connected_status" != "$waiting_status" ] || fail "the connected status looks like waiting"

# --- SIGKILL of the stand-in ------------------------------------------------------

start_again
server=$(standin_pid)
killed=$(now_ms)
for pid in $server; do signal_child_of KILL "$app_pid" "$pid"; done
kill_ms=$(wait_gone "$killed" "SIGKILL of the stand-in" $pids)
echo "figure sigkill-to-x11vnc-gone ${kill_ms} ms"
# The tool's read of the server's log fails once the server is gone: it
# stops, shows "stopped." and does not dial again by itself.
wait_for status_is "$stopped_status" || fail "after SIGKILL of the stand-in the status is not stopped"
keep after-sigkill
sleep 1
[ "$(event_count "server-id ID:$id")" = $((dials + 1)) ] || fail "the tool dialled again after the SIGKILL"

# --- the window closes --------------------------------------------------------

start_again
closed=$(now_ms)
"$closer" "$win" || fail "could not ask the window to close"
wait_for has_ended "$app_pid" || fail "the tool did not end after its window closed"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the tool exited with status $status"
close_ms=$(wait_gone "$closed" "closing the window" $pids)
echo "figure close-to-x11vnc-gone ${close_ms} ms"

echo "session: pairing, frame, restart, second viewer, Stop, SIGKILL and close all as expected"
