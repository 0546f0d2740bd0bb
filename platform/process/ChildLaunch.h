#pragma once

// The fork and everything the child does before it becomes the program.
// Kept apart because the child side may use async-signal-safe calls only:
// the plan holds every byte the child needs, built before the fork.

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

// A signal set with no signal in it.
inline sigset_t NoSignals() {
  sigset_t none;
  ::sigemptyset(&none);
  return none;
}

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
  // The signals the child starts with ignored; every other one starts at
  // its default, whatever the parent has set, and the mask empty.
  sigset_t KeepIgnored = NoSignals();
  // Sent to the child when the thread that forked it ends (PR_SET_PDEATHSIG);
  // 0 for none. Armed just before execve; a child whose parent has already
  // gone by then ends with 127 instead of running the program unwatched.
  int ParentDeathSignal = 0;
};

// Forks a child that runs Plan. Returns the child's process ID, or -1 with
// errno set when no child could be created. In the child, anything that
// goes wrong before the program runs ends it with exit status 127.
pid_t LaunchChild(const TChildPlan& Plan);

// The null-terminated pointer array that execve takes, over Strings, which
// must outlive the fork.
std::vector<char*> PointerArray(std::vector<std::string>& Strings);

// A copy of this process's environment, "NAME=value" each.
std::vector<std::string> CurrentEnvironment();

// Closes every descriptor from Lowest up; async-signal-safe. Where
// close_range is missing, the descriptors below HighestDescriptor.
void CloseDescriptorsFrom(int Lowest, int HighestDescriptor);

// A bound for the descriptors a process may hold, for TChildPlan.
int HighestDescriptor();
