#include "X11vncChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "ChildLaunch.h"

namespace {

using TClock = std::chrono::steady_clock;

// The keeper reports within a fork and an exec's setup; far longer means
// something is wrong with the system, not with x11vnc.
constexpr int KReportWaitMs = 10000;
// A keeper that was killed leaves x11vnc to its parent-death SIGKILL, which
// ends it within moments.
constexpr std::chrono::milliseconds KOrphanWait{2000};

[[noreturn]] void Fail(int error) {
  throw EStandIn(PosixErrorMessage("cannot start x11vnc", error));
}

pid_t WaitFor(pid_t pid, int& status, int options) {
  pid_t got;
  do {
    got = ::waitpid(pid, &status, options);
  } while (got < 0 && errno == EINTR);
  return got;
}

// The next record on the report pipe, waiting at most TimeoutMs; nothing
// at its end or on timeout.
std::optional<TKeeperReport> NextReport(int fd, int TimeoutMs) {
  pollfd ready = {fd, POLLIN, 0};
  int got;
  do {
    got = ::poll(&ready, 1, TimeoutMs);
  } while (got < 0 && errno == EINTR);
  TKeeperReport record;
  if (got <= 0 || ::read(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

TX11vncChild::TX11vncChild(const std::string& Path, std::vector<std::string> Arguments,
                           int Connection) {
  TPipe output;
  TPipe report;
  if (!MakePipe(output) || !MakePipe(report)) {
    Fail(errno);
  }
  std::vector<std::string> environment = CurrentEnvironment();
  std::vector<char*> argv = PointerArray(Arguments);
  std::vector<char*> envp = PointerArray(environment);
  TKeeperPlan plan;
  plan.Path = Path.c_str();
  plan.Argv = argv.data();
  plan.Envp = envp.data();
  plan.Connection = Connection;
  plan.Log = output.WriteEnd.Get();
  plan.Report = report.WriteEnd.Get();
  plan.StandIn = ::getpid();
  FStarted = std::time(nullptr);

  // Every signal blocked across the fork, so that none strikes the keeper
  // before it has set up its own; the keeper sets its mask itself.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t keeper = ::fork();
  if (keeper == 0) {
    RunKeeper(plan);
  }
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (keeper < 0) {
    Fail(error);
  }
  FKeeper = keeper;
  // Our copies of the write ends close here, so that the read ends see end
  // of file once the keeper and x11vnc have gone.
  output.WriteEnd.Close();
  report.WriteEnd.Close();
  FOutput = std::move(output.ReadEnd);
  FReport = std::move(report.ReadEnd);

  const std::optional<TKeeperReport> first = NextReport(FReport.Get(), KReportWaitMs);
  if (first && first->Kind == TKeeperReport::Started) {
    FX11vnc = first->Value;
    ::fcntl(FReport.Get(), F_SETFL, ::fcntl(FReport.Get(), F_GETFL) | O_NONBLOCK);
    return;
  }
  // The keeper ends by itself after a failure; kill it in any case, so that
  // waiting for it cannot hang.
  ::kill(FKeeper, SIGKILL);
  int status = 0;
  WaitFor(FKeeper, status, 0);
  FStatus = status;
  if (first && first->Kind == TKeeperReport::Failed) {
    Fail(first->Value);
  }
  throw EStandIn("cannot start x11vnc: its keeper ended first");
}

TX11vncChild::TX11vncChild(TX11vncChild&& other) noexcept
    : FKeeper(std::exchange(other.FKeeper, -1)),
      FX11vnc(std::exchange(other.FX11vnc, -1)),
      FStarted(other.FStarted),
      FStatus(other.FStatus),
      FOutput(std::move(other.FOutput)),
      FReport(std::move(other.FReport)) {}

TX11vncChild::~TX11vncChild() {
  if (FKeeper <= 0 || FStatus) {
    return;
  }
  ::kill(FKeeper, SIGTERM);
  const TClock::time_point deadline = TClock::now() + KStopGrace;
  while (!TryCollect() && TClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!FStatus) {
    ::kill(FKeeper, SIGKILL);
    Collect();
  }
}

void TX11vncChild::Signal(int Signal) const {
  // A collected keeper's ID may belong to a stranger by now.
  if (FKeeper > 0 && !FStatus) {
    ::kill(FKeeper, Signal);
  }
}

int TX11vncChild::Finished(int status) {
  const std::optional<TKeeperReport> last = NextReport(FReport.Get(), 0);
  if (last && last->Kind == TKeeperReport::Ended) {
    return last->Value;
  }
  // The keeper was killed before it could tell: x11vnc dies by its
  // parent-death SIGKILL and, we being a subreaper, is ours to clean up.
  // Not ours otherwise: then this finds no child and returns at once.
  EndOfChild(FX11vnc, FStarted, KOrphanWait);
  return status;
}

std::optional<int> TX11vncChild::TryCollect() {
  if (FKeeper > 0 && !FStatus) {
    int status = 0;
    if (WaitFor(FKeeper, status, WNOHANG) == FKeeper) {
      FStatus = Finished(status);
    }
  }
  return FStatus;
}

int TX11vncChild::Collect() {
  if (FKeeper > 0 && !FStatus) {
    int status = 0;
    FStatus = WaitFor(FKeeper, status, 0) == FKeeper ? Finished(status) : 0;
  }
  return FStatus.value_or(0);
}
