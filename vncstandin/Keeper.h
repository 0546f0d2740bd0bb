#pragma once

// The keeper: a small process between the stand-in and x11vnc whose one
// job is that x11vnc is asked to end (SIGINT, see Keeper.cpp for why not
// SIGTERM) before it is killed, however the stand-in ends, SIGKILL
// included. Only then does x11vnc restore the display (its keyboard
// mapping, auto-repeat) and remove its shared memory.
//
// The stand-in forks the keeper without exec (the stand-in is
// single-threaded, so the keeper may run ordinary code). The keeper
//   - holds only its standard streams (0 and 1 /dev/null, 2 the write end of
//     the log pipe) and the report pipe: not the stand-in's standard error,
//     not the repeater's socket, not x11vnc's connection once x11vnc has it;
//   - learns of the stand-in's death as SIGTERM (PR_SET_PDEATHSIG), read
//     from a signalfd with SIGTERM, SIGINT and SIGHUP of the stand-in's own;
//     a stand-in that has gone before the keeper could watch it means the
//     keeper ends at once and starts nothing;
//   - runs x11vnc (execve, no shell) with SIGKILL as x11vnc's parent-death
//     signal, the last resort when the keeper itself is killed;
//   - on any of those signals asks x11vnc to end (SIGINT), and sends
//     SIGKILL once KX11vncGrace has passed;
//   - once x11vnc has ended, and before collecting it, removes the System V
//     segments that x11vnc created (SharedMemory.h): x11vnc makes its
//     segments before it handles signals, and a killed one leaves them;
//   - reports x11vnc's wait status on the report pipe and exits with 0.
// x11vnc's output passes through the log pipe untouched: the keeper reads
// nothing of it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

// How long x11vnc has to end once asked before the keeper kills it. x11vnc
// needs some milliseconds (it restores the keyboard, removes its segments
// and exits); a second is a wide margin and still ends the sharing at once
// for the person.
constexpr std::chrono::milliseconds KX11vncGrace{1000};

// One record on the report pipe, written whole (far below PIPE_BUF).
struct TKeeperReport {
  enum TKind : std::int32_t {
    Started = 1,  // Value: x11vnc's process ID
    Failed = 2,   // Value: the errno why x11vnc could not be started
    Ended = 3,    // Value: x11vnc's wait status, as waitpid gives it
  };
  std::int32_t Kind = 0;
  std::int32_t Value = 0;
};

struct TKeeperPlan {
  const char* Path = nullptr;   // x11vnc, as execve takes it
  char* const* Argv = nullptr;  // null-terminated
  char* const* Envp = nullptr;  // null-terminated
  // x11vnc's standard input and output both (a socket, for -inetd); -1 for
  // standard input on /dev/null and standard output on the log pipe.
  int Connection = -1;
  int Log = -1;        // the log pipe's write end: x11vnc's standard error
  int Report = -1;     // the report pipe's write end
  pid_t StandIn = -1;  // the process that forked the keeper
};

// The keeper's whole life, in the child of the stand-in's fork; never
// returns. The descriptors of Plan may have any numbers, 0 to 2 included.
// The records it writes: Started then Ended, or Failed alone (then it exits
// with 1); none when the stand-in had gone before the keeper could watch it.
[[noreturn]] void RunKeeper(const TKeeperPlan& Plan) noexcept;

// Child, a child of this process, once it has ended: removes the segments it
// created at NotBefore or later, while it is not yet collected, then
// collects it; its wait status. Waits at most Bound for it to end; nothing
// when it has not ended by then or is no child of ours (it has been
// collected already, or was never ours).
std::optional<int> EndOfChild(pid_t Child, std::time_t NotBefore, std::chrono::milliseconds Bound);

// For the stand-in, a child subreaper (PR_SET_CHILD_SUBREAPER): an x11vnc
// whose keeper was killed is handed to it. Ends every ended child of this
// process other than Keeper as EndOfChild does, without waiting; the
// segments counted from the child's start (from /proc, less a second for
// the clock's rounding). Call it on SIGCHLD. Only for a process whose every
// child but Keeper is such an orphan: it collects them all.
void CollectOrphans(pid_t Keeper);
