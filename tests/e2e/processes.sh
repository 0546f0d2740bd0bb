# What /proc says about processes, for the end-to-end scripts: sourced, not
# run. Builtins only: these run in polling loops.
#
# A script signals only processes it can prove are its own, because a pid
# read a while ago may name another process by now (as root on CI, anyone's):
# its own children, which no one else can collect, so their pids cannot be
# reused while /proc shows them with this shell as their parent; or a
# process whose start time (field 22 of /proc/PID/stat, which a reused pid
# does not share) is the one recorded when it was known to be the test's.

# Reads /proc/PID/stat into stat_state, stat_ppid, stat_session, stat_start
# and stat_comm;
# false, and silent, when there is no such process (the redirection in
# braces: a failed `< file` reports before a `2>` after it applies).
proc_stat() {
  local line
  local -a fields
  { read -r line < "/proc/$1/stat"; } 2>/dev/null || return 1
  stat_comm=${line#*(}
  stat_comm=${stat_comm%)*}
  # The name may hold anything, a blank or a ")" too: the fields after it
  # start at its last ")". There the state is field 3, the parent 4, the
  # session 6 and the start time 22.
  read -r -a fields <<<"${line##*) }"
  stat_state=${fields[0]} stat_ppid=${fields[1]} stat_session=${fields[3]}
  stat_start=${fields[19]}
}

# True while PID runs (has not ended, not even as a zombie); given START,
# only when it is the process that started then.
alive() {
  proc_stat "$1" || return 1
  [ "$stat_state" != Z ] && [ "$stat_state" != X ] || return 1
  [ $# -lt 2 ] || [ "$stat_start" = "$2" ]
}

# PID's start time, to tell it later from a process that reuses its pid.
start_time() {
  proc_stat "$1" && echo "$stat_start"
}

# True while PID runs as a child of PARENT.
is_child_of() {
  alive "$2" && [ "$stat_ppid" = "$1" ]
}

# True while PID runs as a child of this shell.
own_child() {
  is_child_of "$BASHPID" "$1"
}

# True once PID, a child of this shell, has ended; this shell collects its
# children as they end, and `wait PID` then still gives the exit status.
has_ended() {
  ! own_child "$1"
}

# Sends SIGNAL to each PID that is a running child of this shell.
signal_child() {
  local signal=$1 pid
  shift
  for pid in "$@"; do
    own_child "$pid" && kill -s "$signal" "$pid" 2>/dev/null
  done
  return 0
}

# Sends SIGNAL to PID when it is a running child of PARENT.
signal_child_of() {
  is_child_of "$2" "$3" && kill -s "$1" "$3" 2>/dev/null
  return 0
}

# Sends SIGNAL to PID when it runs and started at START (not empty: an
# unknown start proves nothing).
signal_same() {
  [ -n "$3" ] && alive "$2" "$3" && kill -s "$1" "$2" 2>/dev/null
  return 0
}

# "<pid> <ppid> <state> <comm>" for every process.
process_table() {
  local dir
  for dir in /proc/[0-9]*; do
    proc_stat "${dir#/proc/}" || continue
    echo "${dir#/proc/} $stat_ppid $stat_state $stat_comm"
  done
}

# The running children of PARENT with the name NAME.
children_named() {
  process_table | awk -v parent="$1" -v name="$2" '$2 == parent && $3 != "Z" && $4 == name { print $1 }'
}

# "PID (name, state S, parent P)" for each PID, for failure messages.
describe() {
  local pid
  for pid in "$@"; do
    if proc_stat "$pid"; then
      echo "$pid ($stat_comm, state $stat_state, parent $stat_ppid)"
    else
      echo "$pid (gone)"
    fi
  done
}

# True when none of the PIDs runs.
none_alive() {
  local pid
  for pid in "$@"; do
    ! alive "$pid" || return 1
  done
}
