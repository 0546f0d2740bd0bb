#pragma once

// Telling a process from a later one that got its pid. A test signals only
// processes it can prove are its own: a child it has not collected yet
// (nobody else can collect it, so its pid cannot pass on), or a process
// whose start time is the one the test saw while the process was known to
// be the test's. A pid read a while ago may name anyone's process by now,
// as root on CI anyone's at all.

#include <sys/types.h>

#include <optional>

namespace testsupport {

// What /proc/<pid>/stat says of a process.
struct TProcStat {
  char State = 0;  // 'R', 'S', ..., 'Z' for a zombie
  pid_t Parent = 0;
  pid_t Session = 0;
  unsigned long long Start = 0;  // clock ticks since boot
};

// Pid's stat; nothing when there is no such process, also when it goes
// while it is being read.
std::optional<TProcStat> ProcStat(pid_t Pid);

// When Pid started (field 22 of /proc/<pid>/stat, in clock ticks since
// boot), which a later process with the same pid does not share; nothing
// when there is no such process.
std::optional<unsigned long long> StartTime(pid_t Pid);

// True while Pid runs (has not ended, not even as a zombie) and started at
// Start.
bool RunsAs(pid_t Pid, unsigned long long Start);

// SIGKILLs, on the way out of a test, a process that is not the test's
// child (a grandchild, say), only while its pid still names the process it
// named when the guard was made.
class TKillGuard {
 public:
  // Pid must be the test's at this moment (just found as the child of a
  // process of the test's, say): its start time is taken now.
  explicit TKillGuard(pid_t Pid);
  // Guards the process Pid that started at Start.
  TKillGuard(pid_t Pid, unsigned long long Start) : FPid(Pid), FStart(Start) {}
  ~TKillGuard();
  TKillGuard(const TKillGuard&) = delete;
  TKillGuard& operator=(const TKillGuard&) = delete;

 private:
  pid_t FPid;
  std::optional<unsigned long long> FStart;
};

}  // namespace testsupport
