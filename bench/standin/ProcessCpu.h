#pragma once

// What /proc says about the processes a benchmark measures: who descends
// from whom, and how much CPU each has used.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct TProcessInfo {
  pid_t Pid = 0;
  pid_t Parent = 0;
  std::string Name;       // the command name of /proc/<pid>/stat
  double CpuSeconds = 0;  // user + system time so far, its children's not counted
};

// Pid's entry; nothing when there is no such process.
std::optional<TProcessInfo> ProcessInfo(pid_t Pid);

// Every process below Root (its children, theirs, ...), Root itself not
// included, as one pass over /proc found them.
std::vector<TProcessInfo> DescendantsOf(pid_t Root);

// The CPU seconds Pids have used so far, summed; a process that has gone
// counts nothing.
double CpuSecondsOf(const std::vector<pid_t>& Pids);
