# The processes of one support session, for run_session.sh: sourced after
# ../e2e/common.sh. Reads app_pid and app_session (the tool, started by
# start_tool) and work (the session's folder).

now_ms() { date +%s%3N; }

# True while PID is a stand-in, its keeper or an x11vnc of this session,
# whoever its parent is now: by its name, and by the tool's session (see start_tool),
# or the session's folder in its environment (see mark_session), which the
# tool hands its server and the stand-in its x11vnc. Not by the display:
# an Xvfb in another network namespace may have the same number.
session_process() {
  local entry
  local -a environment=()
  alive "$1" || return 1
  case $stat_comm in
    x11vnc | OSXvnc-server | OSXvnc-keeper) ;;
    *) return 1 ;;
  esac
  [ -z "${app_session:-}" ] || [ "$stat_session" != "$app_session" ] || return 0
  { mapfile -d '' -t environment < "/proc/$1/environ"; } 2>/dev/null || true
  for entry in "${environment[@]}"; do
    [ "$entry" != "ZUDIDO_TEST_SESSION=$work" ] || return 0
  done
  return 1
}

# Marks this session's processes by the variable ZUDIDO_TEST_SESSION in
# their environment; before the tool starts.
mark_session() {
  export ZUDIDO_TEST_SESSION=$work
}

# Every stand-in, keeper or x11vnc of this session that runs.
session_pids() {
  local dir
  for dir in /proc/[0-9]*; do
    ! session_process "${dir#/proc/}" || echo "${dir#/proc/}"
  done
}

no_session_left() {
  [ -z "$(session_pids)" ]
}

# SIGKILLs what is left of the session, each process checked to be one of
# it right before.
kill_session() {
  local pid
  for pid in $(session_pids); do
    ! session_process "$pid" || kill -9 "$pid" 2>/dev/null || true
  done
}

standin_pid() { children_named "$app_pid" OSXvnc-server; }
# x11vnc runs under the stand-in's keeper (OSXvnc-keeper), or, once a
# keeper was killed, under the stand-in itself.
x11vnc_pids() {
  local server keeper
  for server in $(standin_pid); do
    children_named "$server" x11vnc
    for keeper in $(children_named "$server" OSXvnc-keeper); do
      children_named "$keeper" x11vnc
    done
  done
}
has_x11vnc() {
  [ -n "$(x11vnc_pids)" ]
}

# Waits for an x11vnc under the tool's stand-in; sets pids to them.
wait_x11vnc() {
  wait_for has_x11vnc ||
    fail "no x11vnc under the stand-in; the tool's stand-in: $(describe $(standin_pid))," \
      "the session's processes: $(describe $(session_pids))"
  pids=$(x11vnc_pids)
}

# Waits for the x11vnc processes given to be gone, then for no process of
# the session to be left; prints the milliseconds from SINCE to the first.
wait_gone() {
  local since=$1 what=$2
  shift 2
  wait_for none_alive "$@" || fail "x11vnc still runs after $what: $(describe "$@")"
  echo $(($(now_ms) - since))
  # The others (the stand-in, when it was killed) may still be ending.
  wait_for no_session_left || fail "left running after $what: $(describe $(session_pids))"
}
