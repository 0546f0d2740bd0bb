#pragma once

// The fork and everything the child does before it becomes the program.
// Kept apart because the child side may use async-signal-safe calls only:
// the plan holds every byte the child needs, built before the fork.

#include <sys/types.h>

struct TChildPlan {
  const char* Path = nullptr;   // the program, as execve takes it
  char* const* Argv = nullptr;  // null-terminated
  char* const* Envp = nullptr;  // null-terminated
  // The descriptors that become the child's 0, 1 and 2; -1 keeps the
  // parent's own. The same descriptor may stand for two of them.
  int StdIn = -1;
  int StdOut = -1;
  int StdErr = -1;
  bool Suspended = false;        // stop before execve, until SIGCONT
  int HighestDescriptor = 1024;  // the bound of the close loop when close_range is missing
};

// Forks a child that runs Plan. Returns the child's process ID, or -1 with
// errno set when no child could be created. In the child, anything that
// goes wrong before the program runs ends it with exit status 127.
pid_t LaunchChild(const TChildPlan& Plan);
