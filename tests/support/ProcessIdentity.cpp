#include "ProcessIdentity.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testsupport {

namespace {

struct TStat {
  char State = 0;
  unsigned long long Start = 0;
};

std::optional<TStat> ReadStat(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name stands in parentheses and may hold anything, a ")" too: the
  // fields after it start at the last one. There the state is field 3 and
  // the start time field 22.
  const std::size_t close = text.rfind(')');
  if (Pid <= 0 || close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream rest(text.substr(close + 1));
  TStat stat;
  std::string skipped;
  rest >> stat.State;
  for (int field = 4; field < 22; ++field) {
    rest >> skipped;
  }
  rest >> stat.Start;
  if (!rest) {
    return std::nullopt;
  }
  return stat;
}

}  // namespace

std::optional<unsigned long long> StartTime(pid_t Pid) {
  const std::optional<TStat> stat = ReadStat(Pid);
  if (!stat) {
    return std::nullopt;
  }
  return stat->Start;
}

bool RunsAs(pid_t Pid, unsigned long long Start) {
  const std::optional<TStat> stat = ReadStat(Pid);
  return stat && stat->State != 'Z' && stat->State != 'X' && stat->Start == Start;
}

TKillGuard::TKillGuard(pid_t Pid) : FPid(Pid), FStart(StartTime(Pid)) {}

TKillGuard::~TKillGuard() {
  if (FStart && RunsAs(FPid, *FStart)) {
    ::kill(FPid, SIGKILL);
  }
}

}  // namespace testsupport
