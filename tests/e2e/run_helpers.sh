#!/usr/bin/env bash
# The end-to-end scripts' own helpers, on processes this script starts:
# waits look again at each try, a failed wait says what it saw then, the
# cleanup signals only what it can prove is the test's, and a look at a
# process that has gone prints nothing.
# Usage: run_helpers.sh
set -euo pipefail

work=$(mktemp -d "/tmp/zudido helpers.XXXXXX")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
source "$here/../vncsession/session_processes.sh"
# What is started from here on is this session's, on a display of a name
# of its own.
mark_session
export DISPLAY=":zudido-helpers"
app_pid=""
before_cleanup() { kill_session; }

mkdir -p "$work/bin/other"
mkfifo "$work/never"
# Scripts under the names of the session's programs (bash by its path, so
# that the process keeps the script's name); they wait with a read that
# times out on a FIFO nobody writes, which starts no process that could
# outlive them.
write_program() {
  printf '#!/bin/bash\n%s\n' "$2" > "$work/bin/$1"
  chmod +x "$work/bin/$1"
}
rest() { echo "read -r -t $1 _ <> \"$work/never\" || true"; }
# The body of a program that waits until the file NAME is there.
until_file() { echo "until [ -e \"$work/$1\" ]; do $(rest 0.01); done"; }
# Makes the file NAME in 300 ms: once the wait that follows has begun.
soon() { (pause 0.3 && : > "$work/$1") & }
session_running() { ! no_session_left; }

# --- a wait looks again at each try -------------------------------------------

# A stand-in of the session that is still ending when the wait begins.
write_program OSXvnc-server "$(until_file end)"
"$work/bin/OSXvnc-server" &
wait_for session_running || fail "the fake stand-in did not start"
began=$(now_ms)
soon end
( wait_gone "$began" "the fake stand-in's end" ) >/dev/null ||
  fail "wait_gone gave up on a stand-in that ended after the wait began"
echo "figure a stand-in told to end 300 ms into the wait was seen gone after $(($(now_ms) - began)) ms"

# An x11vnc that the tool's stand-in starts once the wait has begun.
write_program x11vnc "$(rest 30)"
write_program OSXvnc-server "$(until_file go); \"$work/bin/x11vnc\""
write_program tool "\"$work/bin/OSXvnc-server\""
"$work/bin/tool" 2>/dev/null &  # not its shell's word on the killed stand-in
app_pid=$!
has_standin() { [ -n "$(standin_pid)" ]; }
wait_for has_standin || fail "the fake tool started no stand-in"
! has_x11vnc || fail "the fake stand-in started its x11vnc before it was told"
soon go
found=$( (wait_x11vnc && echo "$pids") ) || fail "wait_x11vnc missed the x11vnc that came"
[ "$found" = "$(x11vnc_pids)" ] || fail "wait_x11vnc gave \"$found\", not \"$(x11vnc_pids)\""

# A wait that gives up says what it saw when it gave up.
message=$( (wait_for_ms=300 wait_gone "$(now_ms)" "the test" $found) 2>&1 >/dev/null) &&
  fail "wait_gone did not give up on an x11vnc that runs"
[[ $message == *"$found (x11vnc, state "* ]] || fail "the message names not the x11vnc: $message"
# An x11vnc on a display of the same name but not of this session: an Xvfb
# in another network namespace may have the session's display number.
write_program other/x11vnc "$(rest 30)"
(exec env -u ZUDIDO_TEST_SESSION DISPLAY="$DISPLAY" "$work/bin/other/x11vnc" -display "$DISPLAY") &
other=$!
other_start=$(start_time "$other")
[[ " $(session_pids) " != *" $other "* ]] || fail "an x11vnc of another session counts as this one's"
kill_session
wait_for no_session_left || fail "kill_session left $(describe $(session_pids))"
alive "$other" "$other_start" || fail "kill_session killed an x11vnc of another session"
{
  signal_child KILL "$other"
  wait "$other"
} 2>/dev/null || true
wait_for has_ended "$app_pid" || fail "the fake tool outlived its stand-in"
wait "$app_pid" || true
app_pid=""

# --- signals reach only what is proven the test's ------------------------------

# A process that is not this shell's child: a child of a subshell that has
# ended.
( sleep 60 & echo $! > "$work/orphan" )
read -r orphan < "$work/orphan"
orphan_start=$(start_time "$orphan")
signal_child KILL "$orphan"
signal_same KILL "$orphan" $((orphan_start + 1))
signal_same KILL "$orphan" ""
alive "$orphan" "$orphan_start" || fail "a process not the test's own was killed"
signal_same KILL "$orphan" "$orphan_start"
wait_for none_alive "$orphan" || fail "the process proven by its start time was not killed"

# The cleanup of another script: its work folder holds pid files that name
# a process of this script (as a pid that an ended fake server left), and
# the record of a fake server of its own that it left running without
# being its parent.
sleep 60 &
stranger=$! stranger_start=$(start_time $!)
inner=$(mktemp -d "$work/inner.XXXXXX")
mkdir -p "$inner/pid-only/vnc" "$inner/other-start/vnc"
echo "$stranger" > "$inner/pid-only/vnc/pid"
echo "$stranger $((stranger_start + 1))" > "$inner/other-start/vnc/pid"
cat > "$work/inner.sh" <<INNER
set -euo pipefail
work="$inner"
source "$here/common.sh"
write_fake_server "\$work/own"
( "\$work/own/vnc/OSXvnc-server" >/dev/null 2>&1 & )
wait_for test -s "\$work/own/vnc/pid" || fail "the fake server did not start"
cp "\$work/own/vnc/pid" "$work/own-server"
sleep 60 &
echo \$! > "$work/inner-child"
INNER
bash "$work/inner.sh" 2>"$work/inner.err" || fail "the other script failed: $(cat "$work/inner.err")"
alive "$stranger" "$stranger_start" ||
  fail "the other script's cleanup killed a process named in its pid files that was not its own"
read -r server _ < "$work/own-server"
wait_for none_alive "$server" || fail "the other script's cleanup left its fake server running"
read -r child < "$work/inner-child"
wait_for none_alive "$child" || fail "the other script's cleanup left its child running"
{
  signal_child KILL "$stranger"
  wait "$stranger"
} 2>/dev/null || true

# --- a process that has gone ----------------------------------------------------

# No pid gets this high (pid_max is at most 2^22).
gone=2147483600
: > "$work/noise"
{
  alive "$gone" && fail "a pid no process has is alive"
  proc_stat "$gone" && fail "a pid no process has has a stat"
  session_process "$gone" && fail "a pid no process has is the session's"
  [ "$(describe "$gone")" = "$gone (gone)" ] || fail "describe: $(describe "$gone")"
  process_table >/dev/null
  session_pids >/dev/null
} 2>>"$work/noise"
[ ! -s "$work/noise" ] || fail "looking at a gone process printed: $(cat "$work/noise")"

echo "helpers: waits look again, failures say what they saw, cleanup spares others, gone is silent"
