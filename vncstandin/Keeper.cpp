#include "Keeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildLaunch.h"
#include "SharedMemory.h"

namespace {

using TClock = std::chrono::steady_clock;

// What asks x11vnc to end. x11vnc undoes what it did to the display (the
// keys it added to the keyboard mapping, auto-repeat) and removes its
// segments on SIGTERM too, but from within its signal handler, through
// Xlib: a SIGTERM that comes while x11vnc is inside Xlib, as it often is
// while it reads a changing screen, leaves the handler waiting for the
// Xlib lock for ever, and x11vnc is killed with the display as it had it.
// On SIGINT its handler only notes the request, and x11vnc cleans up from
// its main loop (and exits with status 0).
constexpr int KAskToEnd = SIGINT;

// The keeper's descriptors once it has set itself up.
constexpr int KReportFd = 3;
constexpr int KConnectionFd = 4;
// Above every number the keeper arranges: where the plan's descriptors are
// lifted first, so that no dup2 overwrites one that is still to be moved.
constexpr int KLifted = 5;

void Report(int fd, TKeeperReport::TKind kind, int value) {
  const TKeeperReport record{kind, value};
  // A stand-in that has gone reads nothing: EPIPE (SIGPIPE is ignored).
  while (::write(fd, &record, sizeof record) < 0 && errno == EINTR) {
  }
}

// Plan's descriptors at the keeper's own numbers, every other descriptor
// closed. False (errno set) when that fails.
bool ArrangeDescriptors(const TKeeperPlan& plan) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) {
    return false;
  }
  struct TMove {
    int From;
    int To;
  };
  std::vector<TMove> moves = {{null, STDIN_FILENO},
                              {null, STDOUT_FILENO},
                              {plan.Log, STDERR_FILENO},
                              {plan.Report, KReportFd}};
  if (plan.Connection >= 0) {
    moves.push_back({plan.Connection, KConnectionFd});
  }
  for (TMove& move : moves) {
    move.From = ::fcntl(move.From, F_DUPFD, KLifted);
    if (move.From < 0) {
      return false;
    }
  }
  for (const TMove& move : moves) {
    if (::dup2(move.From, move.To) < 0) {
      return false;
    }
  }
  // The stand-in's standard error, its signalfd, the repeater's socket and
  // the lifted copies: nothing of the stand-in stays open in the keeper.
  CloseDescriptorsFrom(plan.Connection >= 0 ? KConnectionFd + 1 : KConnectionFd,
                       HighestDescriptor());
  return true;
}

// SIGTERM, SIGINT, SIGHUP and SIGCHLD, which the keeper reads from a
// descriptor.
sigset_t Watched() {
  sigset_t watched;
  ::sigemptyset(&watched);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
    ::sigaddset(&watched, sig);
  }
  return watched;
}

bool Ended(pid_t child) {
  siginfo_t info{};
  int got;
  do {
    got = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (got < 0 && errno == EINTR);
  // No child of ours (ECHILD) cannot be waited for either.
  return got < 0 || info.si_pid == child;
}

// Until x11vnc has ended (not collected): KAskToEnd on the first signal
// that asks for the end, SIGKILL once the grace has passed.
void Watch(pid_t x11vnc, int signals) {
  std::optional<TClock::time_point> killAt;
  bool killed = false;
  while (!Ended(x11vnc)) {
    int timeout = -1;
    if (killAt && !killed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - TClock::now()).count();
      if (left <= 0) {
        ::kill(x11vnc, SIGKILL);
        killed = true;
      } else {
        timeout = static_cast<int>(left) + 1;
      }
    }
    pollfd fd = {signals, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeout);
    if ((ready < 0 && errno != EINTR) || (ready > 0 && (fd.revents & POLLNVAL) != 0)) {
      // Without a way to wait for signals, end x11vnc the hard way rather
      // than spin.
      ::kill(x11vnc, SIGKILL);
      siginfo_t ended{};
      while (::waitid(P_PID, static_cast<id_t>(x11vnc), &ended, WEXITED | WNOWAIT) < 0 &&
             errno == EINTR) {
      }
      return;
    }
    signalfd_siginfo info;
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo != SIGCHLD && !killAt) {
        ::kill(x11vnc, KAskToEnd);
        killAt = TClock::now() + KX11vncGrace;
      }
    }
  }
}

// The stand-in may end at any moment: while it lives, the kernel sends the
// keeper SIGTERM at its death; once it has gone, the keeper has another
// parent and nothing will come.
bool WatchStandIn(pid_t standIn) {
  return ::getppid() == standIn && ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 &&
         ::getppid() == standIn;
}

[[noreturn]] void Keep(const TKeeperPlan& plan) {
  ::prctl(PR_SET_NAME, "OSXvnc-keeper");
  // A process group of its own, x11vnc's too: what a terminal or a shell
  // sends the tool's group (a hang-up, Ctrl+C) reaches the tool and the
  // stand-in, which end x11vnc through us; under nohup it must not end
  // x11vnc behind their backs (x11vnc catches SIGHUP whatever it inherits).
  ::setpgid(0, 0);
  ::signal(SIGPIPE, SIG_IGN);
  // Blocked from here on (the fork had every signal blocked), so that the
  // signalfd made below still reads one that came in the meantime.
  const sigset_t watched = Watched();
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  if (!WatchStandIn(plan.StandIn)) {
    ::_exit(1);
  }
  if (!ArrangeDescriptors(plan)) {
    Report(plan.Report, TKeeperReport::Failed, errno);
    ::_exit(1);
  }
  const int signals = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signals < 0) {
    Report(KReportFd, TKeeperReport::Failed, errno);
    ::_exit(1);
  }
  TChildPlan child;
  child.Path = plan.Path;
  child.Argv = plan.Argv;
  child.Envp = plan.Envp;
  child.StdIn = plan.Connection >= 0 ? KConnectionFd : STDIN_FILENO;
  child.StdOut = plan.Connection >= 0 ? KConnectionFd : STDERR_FILENO;
  child.StdErr = STDERR_FILENO;
  child.HighestDescriptor = HighestDescriptor();
  child.ParentDeathSignal = SIGKILL;
  // Whole seconds, as the kernel stamps a segment: taken before x11vnc
  // exists, so that every segment of its own is at or after it.
  const std::time_t started = std::time(nullptr);
  const pid_t x11vnc = LaunchChild(child);
  if (x11vnc < 0) {
    Report(KReportFd, TKeeperReport::Failed, errno);
    ::_exit(1);
  }
  // x11vnc's connection must end with x11vnc: the stand-in sees its end
  // of the socket close only when no copy is left open.
  if (plan.Connection >= 0) {
    ::close(KConnectionFd);
  }
  Report(KReportFd, TKeeperReport::Started, x11vnc);
  Watch(x11vnc, signals);
  const std::optional<int> status = EndOfChild(x11vnc, started, std::chrono::milliseconds(0));
  Report(KReportFd, TKeeperReport::Ended, status.value_or(0));
  ::_exit(0);
}

// The start of Pid in seconds since the epoch, less one for the rounding
// of the boot time and of the clock ticks; 0 when /proc cannot tell.
std::time_t StartBound(pid_t pid) {
  // Read with read(2): a stream buffer throws when the read fails, as it
  // does for a process that has gone meanwhile.
  char buffer[1024];
  const int file = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = file >= 0 ? ::read(file, buffer, sizeof buffer) : -1;
  if (file >= 0) {
    ::close(file);
  }
  const std::string text(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
  // The command name stands in parentheses and may hold anything; the
  // start time is the 22nd field, the 20th after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) {
    return 0;
  }
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 0; i < 19 && fields >> field; ++i) {
  }
  unsigned long long ticks = 0;
  fields >> ticks;
  std::ifstream system("/proc/stat");
  std::time_t boot = 0;
  for (std::string line; std::getline(system, line);) {
    if (line.rfind("btime ", 0) == 0) {
      boot = static_cast<std::time_t>(std::strtoll(line.c_str() + 6, nullptr, 10));
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (!fields || boot == 0 || hz <= 0) {
    return 0;
  }
  return boot + static_cast<std::time_t>(ticks / static_cast<unsigned long long>(hz)) - 1;
}

// This process's children, from /proc/self/task/<tid>/children.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) {
    return children;
  }
  while (dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') {
      continue;
    }
    std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
    for (long pid; list >> pid;) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(tasks);
  return children;
}

}  // namespace

void RunKeeper(const TKeeperPlan& Plan) noexcept {
  try {
    Keep(Plan);
  } catch (...) {
    // Never back into the stand-in's code: the keeper is a copy of it.
  }
  ::_exit(1);
}

std::optional<int> EndOfChild(pid_t Child, std::time_t NotBefore, std::chrono::milliseconds Bound) {
  const TClock::time_point deadline = TClock::now() + Bound;
  while (true) {
    siginfo_t info{};
    int got;
    do {
      got = ::waitid(P_PID, static_cast<id_t>(Child), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      return std::nullopt;
    }
    if (info.si_pid == Child) {
      break;
    }
    if (TClock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Ended and not collected: its process ID is still its own.
  RemoveSegmentsOf(Child, ::geteuid(), NotBefore);
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(Child, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != Child) {
    return std::nullopt;
  }
  return status;
}

void CollectOrphans(pid_t Keeper) {
  for (pid_t child : Children()) {
    if (child != Keeper) {
      EndOfChild(child, StartBound(child), std::chrono::milliseconds(0));
    }
  }
}
