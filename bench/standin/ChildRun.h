#pragma once

// A program the benchmark starts and owns. It gets exactly the arguments
// and environment given, its standard input on /dev/null, its standard
// output and error on the descriptors given, and SIGTERM should the
// benchmark's thread end first (PR_SET_PDEATHSIG), so that an aborted run
// leaves nothing behind. Its owner going away stops it as Stop does.

#include <sys/types.h>

#include <string>
#include <vector>

class TChildRun {
 public:
  // Argv starts with the program's path. StdOut and StdErr: -1 for
  // /dev/null. std::runtime_error when no child can be made.
  TChildRun(std::vector<std::string> Argv, std::vector<std::string> Environment, int StdOut,
            int StdErr);
  ~TChildRun();
  TChildRun(const TChildRun&) = delete;
  TChildRun& operator=(const TChildRun&) = delete;

  pid_t ProcessID() const { return FProcessID; }

  // Waits at most TimeoutMs for the child to end by itself; true when it
  // has ended (it is collected then).
  bool WaitForExit(long TimeoutMs);
  // SIGTERM, at most GraceMs for it to end, then SIGKILL; collected
  // either way. Does nothing once the child has been collected.
  void Stop(long GraceMs);

  // How the child ended, for a message: "still runs", "exited with status
  // N" or "was killed by signal N (NAME)".
  std::string HowEnded() const;

 private:
  pid_t FProcessID = -1;
  bool FCollected = false;
  int FStatus = 0;  // the wait status once collected
};

// This process's environment with DISPLAY set to Display: what a program
// started from this session's desktop would have.
std::vector<std::string> EnvironmentWithDisplay(const std::string& Display);
