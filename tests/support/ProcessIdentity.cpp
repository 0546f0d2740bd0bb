#include "ProcessIdentity.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace testsupport {

std::optional<TProcStat> ProcStat(pid_t Pid) {
  if (Pid <= 0) {
    return std::nullopt;
  }
  // By read(2), not a stream: a process that goes while it is read fails
  // the read with ESRCH, which a stream would throw as an exception.
  const std::string path = "/proc/" + std::to_string(Pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  char buffer[1024];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // The name stands in parentheses and may hold anything, a ")" too: the
  // fields after it start at the last one. There the state is field 3, the
  // parent 4, the session 6 and the start time 22.
  const std::size_t close = text.rfind(')');
  if (got < 0 || close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream rest(text.substr(close + 1));
  TProcStat stat;
  long parent = 0;
  long group = 0;
  long session = 0;
  std::string skipped;
  rest >> stat.State >> parent >> group >> session;
  for (int field = 7; field < 22; ++field) {
    rest >> skipped;
  }
  rest >> stat.Start;
  if (!rest) {
    return std::nullopt;
  }
  stat.Parent = static_cast<pid_t>(parent);
  stat.Session = static_cast<pid_t>(session);
  return stat;
}

std::optional<unsigned long long> StartTime(pid_t Pid) {
  const std::optional<TProcStat> stat = ProcStat(Pid);
  if (!stat) {
    return std::nullopt;
  }
  return stat->Start;
}

bool RunsAs(pid_t Pid, unsigned long long Start) {
  const std::optional<TProcStat> stat = ProcStat(Pid);
  return stat && stat->State != 'Z' && stat->State != 'X' && stat->Start == Start;
}

TKillGuard::TKillGuard(pid_t Pid) : FPid(Pid), FStart(StartTime(Pid)) {}

TKillGuard::~TKillGuard() {
  if (FStart && RunsAs(FPid, *FStart)) {
    ::kill(FPid, SIGKILL);
  }
}

}  // namespace testsupport
