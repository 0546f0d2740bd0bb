/*
 * Reads /proc/<pid>/stat to build process records. DescendantsOf scans /proc once and indexes
 * every process by its parent, then walks down from a root. CpuSecondsOf rereads each pid and sums
 * user plus system time, skipping processes that have ended.
 */
#include "ProcessCpu.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

std::optional<TProcessInfo> ProcessInfo(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // The name stands in parentheses and may itself hold blanks and ')'.
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }
  // From field 3 on: state, ppid, pgrp, session, tty_nr, tpgid, flags,
  // minflt, cminflt, majflt, cmajflt, utime, stime.
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long parent = 0, skip = 0;
  unsigned long long user = 0, system = 0;
  rest >> state >> parent;
  // Fields 5 to 13 (pgrp through cmajflt) are skipped, which leaves utime and stime as fields 14
  // and 15.
  for (int field = 5; field <= 13; ++field) {
    rest >> skip;
  }
  rest >> user >> system;
  // A short or malformed line leaves the stream failed, and the process counts as absent.
  if (!rest) {
    return std::nullopt;
  }
  // The times are in clock ticks, so at 100 ticks a second, 250 ticks of user time plus 50 of
  // system time give 3.0 seconds.
  static const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return TProcessInfo{Pid, static_cast<pid_t>(parent), text.substr(open + 1, close - open - 1),
                      static_cast<double>(user + system) / ticks};
}

std::vector<TProcessInfo> DescendantsOf(pid_t Root) {
  std::multimap<pid_t, TProcessInfo> byParent;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      // Only entries named wholly by a positive number are processes. A process that ends before
      // its stat is read is skipped.
      if (pid <= 0 || *end != '\0') {
        continue;
      }
      if (std::optional<TProcessInfo> info = ProcessInfo(static_cast<pid_t>(pid))) {
        byParent.emplace(info->Parent, *info);
      }
    }
    ::closedir(proc);
  }
  std::vector<TProcessInfo> found;
  std::vector<pid_t> parents{Root};
  // This is a stack walk: each process found is pushed so that its own children are added in turn.
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    const auto [first, last] = byParent.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      parents.push_back(it->second.Pid);
    }
  }
  return found;
}

double CpuSecondsOf(const std::vector<pid_t>& Pids) {
  double seconds = 0;
  for (pid_t pid : Pids) {
    if (std::optional<TProcessInfo> info = ProcessInfo(pid)) {
      seconds += info->CpuSeconds;
    }
  }
  return seconds;
}
