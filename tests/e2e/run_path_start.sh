#!/usr/bin/env bash
# The built program found through PATH under a name that holds a colon,
# started from a folder that holds a decoy server where a folder read from
# the name would point: the server beside the executable must run, the
# decoy never.
# Usage: run_path_start.sh ZUDIDO CLOSE-WINDOW
set -euo pipefail

exe=$1 closer=$2
work=$(mktemp -d "/tmp/zudido path.XXXXXX")
source "$(dirname "$0")/common.sh"

bin="$work/bin" here="$work/here"
mkdir -p "$bin" "$here/zu:./vnc"
cp "$exe" "$bin/zu:dido"
write_fake_server "$bin"
# "zu:dido" cut at its colon gives the folder "zu:", and the server's path
# zu:./vnc/OSXvnc-server relative to the current directory.
cat > "$here/zu:./vnc/OSXvnc-server" <<'DECOY'
#!/bin/sh
echo "$0" > "$(dirname "$0")/ran"
exec sleep 300
DECOY
chmod +x "$here/zu:./vnc/OSXvnc-server"
start_xvfb

(cd "$here" && PATH="$bin:$PATH" exec zu:dido) >"$work/zudido.log" 2>&1 &
app_pid=$!

wait_for find_window || fail "no window captioned 'Korvalen Remote Help'"
wait_for size_is 454 64 || fail "window is ${WIDTH}x${HEIGHT}, not 454x64"
click_start_stop
started() { [ -s "$bin/vnc/args" ] || [ -e "$here/zu:./vnc/ran" ]; }
wait_for started || fail "no server was started"

[ ! -e "$here/zu:./vnc/ran" ] || fail "the decoy in the current directory ran"
[ "$(head -n1 "$bin/vnc/args")" = "$bin/./vnc/OSXvnc-server" ] ||
  fail "the server was started as '$(head -n1 "$bin/vnc/args")'"
read_server "$bin"
server_runs || fail "the server beside the executable is not running"

"$closer" "$win" || fail "could not ask the window to close"
wait_for has_ended "$app_pid" || fail "the program did not end after its window closed"
wait "$app_pid" || fail "the program exited with status $?"
! server_runs || fail "the server outlived the window: $(describe "$server_pid")"
echo "e2e: found through PATH as zu:dido, the server beside the executable ran, the decoy did not"
