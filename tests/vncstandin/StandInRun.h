#pragma once

// What the tests of the built stand-in share: the stand-in run with
// arguments and an environment of the test's choosing, its standard error
// read as lines with bounded waits; an Xvfb of the test's own; and what
// /proc says about processes and their sockets. Every process started here
// is killed and collected when its owner goes away, so that a failing test
// leaves nothing running.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "LineReader.h"
#include "ProcessIdentity.h"

namespace standin {

// The built vnc/OSXvnc-server.
std::string StandInPath();

// The first Dir/Name in $PATH that may be run; empty when none.
std::optional<std::string> OnPath(const std::string& Name);

class TStandInRun {
 public:
  // Starts the stand-in with Arguments (without its name) and exactly the
  // variables of Environment ("NAME=value"); its standard input and output
  // on /dev/null, its standard error on a pipe read here.
  TStandInRun(const std::vector<std::string>& Arguments,
              const std::vector<std::string>& Environment);
  ~TStandInRun();
  TStandInRun(const TStandInRun&) = delete;
  TStandInRun& operator=(const TStandInRun&) = delete;

  pid_t ProcessID() const { return FProcessID; }

  // The next line of standard error (without its line feed), waiting at
  // most TimeoutMs; nothing at the end of the output or on timeout.
  std::optional<std::string> NextLine(long TimeoutMs);
  // Reads lines until one holds Text; returns it. std::runtime_error naming
  // Text and the lines read when it does not come within TimeoutMs.
  std::string WaitForLine(const std::string& Text, long TimeoutMs);
  // Every line read so far.
  const std::vector<std::string>& Lines() const { return FReader.Lines(); }

  // Reads the rest of standard error and waits, at most TimeoutMs in all,
  // for the stand-in to end: its wait status, or -1 when it had to be
  // killed.
  int WaitForExit(long TimeoutMs);

  void Signal(int Number) const;
  // The test stops reading: the stand-in's reader has gone.
  void CloseStderr() { FStderr.Close(); }

 private:
  // Takes in the lines that are there already, without waiting.
  void ReadRest();

  pid_t FProcessID = -1;
  bool FCollected = false;
  TFileDescriptor FStderr;
  TLineReader FReader;  // its standard error
};

// The environment of a stand-in run: PATH and, when not empty, DISPLAY.
std::vector<std::string> StandInEnvironment(const std::string& Path, const std::string& Display);

// An Xvfb on a display number it chooses itself (-displayfd), without TCP.
class TXvfb {
 public:
  // Throws std::runtime_error when it does not come up within ten seconds.
  TXvfb();
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FProcessID = -1;
  std::string FDisplay;
};

// The processes whose parent is Parent, from /proc.
std::vector<pid_t> ChildrenOf(pid_t Parent);
// Waits at most TimeoutMs for Parent's first child; -1 when none came.
pid_t WaitForChild(pid_t Parent, long TimeoutMs);

// x11vnc under a stand-in: the stand-in's child is x11vnc's keeper, and
// x11vnc the keeper's child (never found by its name).
struct TX11vncProcesses {
  pid_t Keeper = -1;
  pid_t X11vnc = -1;
};
// Waits at most TimeoutMs for both; -1 for each that did not come.
TX11vncProcesses WaitForX11vnc(pid_t StandIn, long TimeoutMs);
// True when Pid no longer runs: no such process, or one that has ended and
// waits to be collected.
bool Gone(pid_t Pid);
// Waits at most TimeoutMs until Gone(Pid); its result.
bool WaitGone(pid_t Pid, long TimeoutMs);

// The socket inodes among Pid's open descriptors.
std::vector<unsigned long> SocketInodes(pid_t Pid);
// The inodes of the rows of /proc/net/tcp and /proc/net/tcp6; with
// ListenOnly, those in the LISTEN state only.
std::vector<unsigned long> TcpInodes(bool ListenOnly);

// The System V shared memory segments that Pid created and that are still
// there, from /proc/sysvipc/shm.
std::vector<long> SharedMemoryOf(pid_t Pid);

// Waits at most TimeoutMs for Pid, a child of the test, to end, then kills
// it when it still runs; collects it in either case. Its wait status.
int CollectWithin(pid_t Pid, long TimeoutMs);

// SIGKILLs a process that is not the test's child (x11vnc under the
// stand-in, say) on the way out of a test, while its pid still names it.
using testsupport::TKillGuard;

}  // namespace standin
