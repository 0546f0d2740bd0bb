#include "StandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "FileDescriptor.h"
#include "Keeper.h"
#include "Options.h"
#include "ParentDeath.h"
#include "Session.h"
#include "X11vncArguments.h"
#include "X11vncChild.h"
#include "X11vncLocation.h"

namespace {

using TClock = std::chrono::steady_clock;

// The keeper's grace for x11vnc and a margin (X11vncChild.h).
constexpr std::chrono::milliseconds KGrace = KStopGrace;
// x11vnc's lines are short; a longer run without a line feed is passed on
// in pieces, so that nothing it writes can make us hold unbounded memory.
constexpr std::size_t KLongestLine = 16 * 1024;

// Writes Line and a line feed to standard error, whole. False when the
// reader has gone (EPIPE: SIGPIPE is ignored) or the write fails.
bool Say(const std::string& Line) {
  std::string bytes = Line + "\n";
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class TRun {
 public:
  TRun(TX11vncChild& Child, TSession& Session, int Signals)
      : FChild(Child), FSession(Session), FSignals(Signals) {}

  // Until x11vnc has ended and been collected; the stand-in's exit status.
  int Loop();

 private:
  void ReadOutput();
  void PassLine(std::string_view line);
  void ReadSignals();
  void Stop(int reason);
  void Write(const std::string& line);

  TX11vncChild& FChild;
  TSession& FSession;
  int FSignals;
  std::string FPending;
  bool FReaderGone = false;
  bool FWatchReader = true;  // false when standard error is no descriptor that poll can watch
  int FStopSignal = 0;       // the signal that asked us to stop, 0 for none
  std::string FStopReason;   // why we stopped when no signal asked us to
  std::optional<TClock::time_point> FKillAt;
};

void TRun::Write(const std::string& line) {
  if (!FReaderGone && !Say(line)) {
    FReaderGone = true;
    Stop(0);
  }
}

void TRun::PassLine(std::string_view line) {
  for (const std::string& out : FSession.Line(line)) {
    Write(out);
  }
}

void TRun::ReadOutput() {
  char chunk[4096];
  while (FChild.Output() >= 0) {
    ssize_t n = ::read(FChild.Output(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      return;
    }
    if (n <= 0) {
      FChild.CloseOutput();
      if (!FPending.empty()) {
        PassLine(FPending);
        FPending.clear();
      }
      return;
    }
    FPending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t feed; (feed = FPending.find('\n', start)) != std::string::npos;
         start = feed + 1) {
      PassLine(std::string_view(FPending).substr(start, feed - start));
    }
    FPending.erase(0, start);
    if (FPending.size() >= KLongestLine) {
      PassLine(FPending);
      FPending.clear();
    }
  }
}

void TRun::ReadSignals() {
  signalfd_siginfo info;
  while (::read(FSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo != SIGCHLD) {
      Stop(static_cast<int>(info.ssi_signo));
    } else {
      CollectOrphans(FChild.ProcessID());
    }
  }
}

void TRun::Stop(int reason) {
  if (FKillAt) {
    return;
  }
  FStopSignal = reason;
  // SIGTERM lets x11vnc leave the display as it found it; it gets a
  // bounded time for that, and meanwhile its output is still read so that
  // a full pipe cannot hold it up.
  FChild.Signal(SIGTERM);
  FKillAt = TClock::now() + KGrace;
}

int TRun::Loop() {
  while (true) {
    ReadOutput();
    ReadSignals();
    if (std::optional<int> status = FChild.TryCollect()) {
      // What it wrote before it ended is still in the pipe.
      ReadOutput();
      if (FReaderGone) {
        return 1;
      }
      if (FKillAt && FStopSignal == 0) {
        Write(OwnLine("stopped: " + FStopReason));
        return 1;
      }
      if (FKillAt) {
        Write(OwnLine("stopped by signal " + std::to_string(FStopSignal)));
        return 128 + FStopSignal;
      }
      TSessionEnd end = FSession.Ended(*status);
      Write(end.Line);
      return end.ExitStatus;
    }
    int timeout = -1;
    if (FKillAt) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*FKillAt - TClock::now()).count();
      if (left <= 0) {
        FChild.Signal(SIGKILL);
        timeout = 10;
      } else {
        timeout = static_cast<int>(left);
      }
    }
    // Standard error is watched for nothing but its end: a pipe whose
    // reader has closed reports POLLERR, which is how we learn that the
    // tool has gone even when no parent-death signal can tell us.
    pollfd fds[3] = {{FChild.Output(), POLLIN, 0}, {FSignals, POLLIN, 0}, {STDERR_FILENO, 0, 0}};
    if (FReaderGone || !FWatchReader) {
      fds[2].fd = -1;
    }
    int ready = ::poll(fds, 3, timeout);
    if (ready < 0 && errno != EINTR) {
      FStopReason = PosixErrorMessage("cannot wait for x11vnc", errno);
      Stop(0);
    }
    if (ready > 0 && (fds[2].revents & POLLNVAL) != 0) {
      // Started with standard error closed: a write will tell.
      FWatchReader = false;
    } else if (ready > 0 && (fds[2].revents & (POLLERR | POLLHUP)) != 0) {
      FReaderGone = true;
      Stop(0);
    }
  }
}

}  // namespace

int RunStandIn(const std::vector<std::string>& Arguments) {
  // A standard stream we were started without would be the number of the
  // next descriptor we open, and our log or x11vnc's would go into it.
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) {
      ::open("/dev/null", O_RDWR);  // takes the lowest free number: fd
    }
  }
  TStandInOptions options;
  try {
    options = ParseOptions(Arguments);
  } catch (const EOptions& e) {
    Say(OwnLine(e.Message()));
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    Say(OwnLine("DISPLAY is not set: there is no X display to share"));
    return 1;
  }
  std::optional<std::string> x11vnc = FindX11vnc(std::getenv("PATH"));
  if (!x11vnc) {
    Say(OwnLine("x11vnc is not installed (no x11vnc in PATH)"));
    return 1;
  }

  // The signals that end us come through a descriptor, read in the loop
  // beside x11vnc's output; blocked before x11vnc exists, so that none can
  // strike between its start and the loop. The child unblocks them.
  sigset_t handled;
  ::sigemptyset(&handled);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
    ::sigaddset(&handled, sig);
  }
  ::sigprocmask(SIG_BLOCK, &handled, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  TFileDescriptor signals(::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signals.Valid()) {
    Say(OwnLine(PosixErrorMessage("cannot watch signals", errno)));
    return 1;
  }
  if (!EndWithParent(SIGTERM)) {
    Say(OwnLine("the program that started this one has already ended"));
    return 1;
  }

  // An x11vnc whose keeper was killed is handed to us, so that we can
  // remove its segments once it has died.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  try {
    TX11vncChild child(*x11vnc, X11vncArguments(options, display));
    ::fcntl(child.Output(), F_SETFL, ::fcntl(child.Output(), F_GETFL) | O_NONBLOCK);
    TSession session(options.Host, options.Port, display);
    return TRun(child, session, signals.Get()).Loop();
  } catch (const EStandIn& e) {
    Say(OwnLine(e.Message()));
    return 1;
  }
}
