#include "X11vncChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

#include "ChildLaunch.h"

namespace {

[[noreturn]] void Fail(int error) {
  throw EStandIn(PosixErrorMessage("cannot start x11vnc", error));
}

}  // namespace

TX11vncChild::TX11vncChild(const std::string& Path, std::vector<std::string> Arguments,
                           int Connection) {
  TFileDescriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!nothing.Valid()) {
    Fail(errno);
  }
  TPipe output;
  if (!MakePipe(output)) {
    Fail(errno);
  }
  std::vector<std::string> environment = CurrentEnvironment();
  std::vector<char*> argv = PointerArray(Arguments);
  std::vector<char*> envp = PointerArray(environment);

  TChildPlan plan;
  plan.Path = Path.c_str();
  plan.Argv = argv.data();
  plan.Envp = envp.data();
  plan.StdIn = Connection >= 0 ? Connection : nothing.Get();
  plan.StdOut = Connection >= 0 ? Connection : output.WriteEnd.Get();
  plan.StdErr = output.WriteEnd.Get();
  plan.HighestDescriptor = HighestDescriptor();
  plan.ParentDeathSignal = SIGKILL;
  pid_t pid = LaunchChild(plan);
  if (pid < 0) {
    Fail(errno);
  }
  FProcessID = pid;
  // Our copy of the write end closes here with output, so that the read
  // end sees end of file once x11vnc (and anything it left) has gone.
  FOutput = std::move(output.ReadEnd);
}

TX11vncChild::TX11vncChild(TX11vncChild&& other) noexcept
    : FProcessID(std::exchange(other.FProcessID, -1)),
      FStatus(other.FStatus),
      FOutput(std::move(other.FOutput)) {}

TX11vncChild::~TX11vncChild() {
  if (FProcessID > 0 && !FStatus) {
    ::kill(FProcessID, SIGKILL);
    Collect();
  }
}

void TX11vncChild::Signal(int Signal) const {
  // A collected child's ID may belong to a stranger by now.
  if (FProcessID > 0 && !FStatus) {
    ::kill(FProcessID, Signal);
  }
}

std::optional<int> TX11vncChild::TryCollect() {
  if (FProcessID > 0 && !FStatus) {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(FProcessID, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == FProcessID) {
      FStatus = status;
    }
  }
  return FStatus;
}

int TX11vncChild::Collect() {
  if (FProcessID > 0 && !FStatus) {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(FProcessID, &status, 0);
    } while (got < 0 && errno == EINTR);
    FStatus = got == FProcessID ? status : 0;
  }
  return FStatus.value_or(0);
}
