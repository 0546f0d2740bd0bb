#include "StandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "FileDescriptor.h"
#include "Handshake.h"
#include "Keeper.h"
#include "LogWriter.h"
#include "Options.h"
#include "ParentDeath.h"
#include "Relay.h"
#include "RepeaterDial.h"
#include "Session.h"
#include "X11vncArguments.h"
#include "X11vncChild.h"
#include "X11vncLocation.h"

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the keeper may take once asked: its own grace for x11vnc and a
// margin (X11vncChild.h); then it is killed.
constexpr milliseconds KGrace = KStopGrace;
// How long x11vnc may take to notice that its viewer has gone.
constexpr milliseconds KViewerGoneGrace{2000};
// A viewer that has come must finish the handshake within this, or it
// would hold the session (and the ID at the repeater) for ever.
constexpr int KHandshakeSeconds = 30;
// How long the closing line may wait for a reader that does not read.
constexpr int KLastFlushMs = 2000;
// x11vnc's lines are short; a longer run without a line feed is passed on
// in pieces, so that nothing it writes can make us hold unbounded memory.
constexpr std::size_t KLongestLine = 16 * 1024;

// Writes Line and a line feed to standard error, whole, for the lines
// written before the log's writer exists (nothing else is queued then).
void Say(const std::string& Line) {
  std::string bytes = Line + "\n";
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

int Remaining(std::optional<TClock::time_point> at, int timeout) {
  if (!at) {
    return timeout;
  }
  auto left = std::chrono::duration_cast<milliseconds>(*at - TClock::now()).count();
  int ms = left <= 0 ? 0 : static_cast<int>(left) + 1;
  return timeout < 0 || ms < timeout ? ms : timeout;
}

bool Passed(std::optional<TClock::time_point> at) {
  return at && TClock::now() >= *at;
}

class TStandIn {
 public:
  TStandIn(const TStandInOptions& Options, std::string Display, std::string X11vnc, int Signals)
      : FOptions(Options),
        FDisplay(std::move(Display)),
        FX11vnc(std::move(X11vnc)),
        FSignals(Signals),
        FLog(STDERR_FILENO),
        FSession(Options.Host, Options.Port, FDisplay) {}

  // Dials the repeater, runs x11vnc for one viewer; the exit status.
  int Run();

 private:
  // Until the repeater has answered; the connection, or empty when the run
  // is over (FExit set).
  TFileDescriptor Dial();
  // Starts x11vnc on a new socket pair; its end for the relay.
  TFileDescriptor StartX11vnc(bool NoSharedMemory);
  int Relay();
  void ReadOutput();
  void PassLine(std::string_view line);
  void ReadSignals();
  void WatchHandshake();
  // Ends the viewer's connection and asks x11vnc to end.
  void Stop(int signal);
  // The poll entries shared by both phases: signals and standard error.
  void PrepareCommon(pollfd& signals, pollfd& log) const;
  void TakeCommon(const pollfd& signals, const pollfd& log);
  int Finish(int status);
  // The end of a run that was asked to stop: by a signal (its line, 128 +
  // its number) or by the reader's end (1).
  int Stopped();

  const TStandInOptions& FOptions;
  std::string FDisplay;
  std::string FX11vnc;
  int FSignals;
  TLogWriter FLog;
  TSession FSession;
  THandshakeWatch FWatch;
  std::optional<TRelay> FRelay;
  std::optional<TX11vncChild> FChild;
  std::string FPending;
  bool FWatchReader = true;  // false when standard error is no descriptor that poll can watch
  bool FStopping = false;
  int FStopSignal = 0;  // the signal that asked us to stop, 0 for none
  bool FRetried = false;
  bool FRepeaterClosed = false;
  std::optional<TClock::time_point> FKillAt;
  std::optional<TClock::time_point> FTermAt;
  std::optional<TClock::time_point> FHandshakeBy;
};

void TStandIn::PrepareCommon(pollfd& signals, pollfd& log) const {
  signals = {FSignals, POLLIN, 0};
  // Standard error is watched for its end: a pipe whose reader has closed
  // reports POLLERR, which is how we learn that the tool has gone even when
  // no parent-death signal can tell us; and for room while lines wait.
  log = {STDERR_FILENO, static_cast<short>(FLog.Waiting() ? POLLOUT : 0), 0};
  if (FLog.ReaderGone() || !FWatchReader) {
    log.fd = -1;
  }
}

void TStandIn::TakeCommon(const pollfd& signals, const pollfd& log) {
  if ((signals.revents & POLLIN) != 0) {
    ReadSignals();
  }
  if ((log.revents & POLLNVAL) != 0) {
    // Started with standard error closed: a write will tell.
    FWatchReader = false;
  } else if ((log.revents & (POLLERR | POLLHUP)) != 0 || !FLog.Flush()) {
    if (!FStopping) {
      Stop(0);
    }
  }
}

void TStandIn::ReadSignals() {
  signalfd_siginfo info;
  while (::read(FSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) {
      if (FChild) {
        CollectOrphans(FChild->ProcessID());
      }
    } else if (!FStopping) {
      Stop(static_cast<int>(info.ssi_signo));
    }
  }
}

void TStandIn::Stop(int signal) {
  FStopping = true;
  FStopSignal = signal;
  // The sharing ends now for the person: the viewer's connection goes at
  // once, and x11vnc is asked to end so that it can leave the display as
  // it found it.
  // Its own side of the pair stays until it has gone: a signal and its
  // viewer's end at once would make it clean up twice over.
  if (FRelay) {
    FRelay->CloseViewer();
  }
  if (FChild) {
    FChild->Signal(SIGTERM);
    FKillAt = TClock::now() + KGrace;
  }
}

TFileDescriptor TStandIn::Dial() {
  TRepeaterDial dial(FOptions.Host, FOptions.Port);
  while (!dial.Done() && !FStopping) {
    pollfd fds[3];
    fds[0] = {dial.Socket(), POLLOUT, 0};
    PrepareCommon(fds[1], fds[2]);
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) {
      break;
    }
    TakeCommon(fds[1], fds[2]);
    if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      dial.Check();
    }
  }
  if (FStopping) {
    return TFileDescriptor();
  }
  TFileDescriptor connection = dial.TakeConnected();
  if (connection.Valid()) {
    // A fresh connection has room for the block; anything else is a
    // repeater that is not there after all.
    const std::string block = IdBlock(FOptions.Id);
    if (::send(connection.Get(), block.data(), block.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(block.size())) {
      connection.Close();
    }
  }
  return connection;
}

TFileDescriptor TStandIn::StartX11vnc(bool NoSharedMemory) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw EStandIn(PosixErrorMessage("cannot start x11vnc", errno));
  }
  TFileDescriptor ours(pair[0]);
  TFileDescriptor theirs(pair[1]);
  FChild.reset();
  FChild.emplace(FX11vnc, X11vncArguments(FOptions, FDisplay, NoSharedMemory), theirs.Get());
  ::fcntl(FChild->Output(), F_SETFL, ::fcntl(FChild->Output(), F_GETFL) | O_NONBLOCK);
  ::fcntl(ours.Get(), F_SETFL, ::fcntl(ours.Get(), F_GETFL) | O_NONBLOCK);
  return ours;
}

void TStandIn::PassLine(std::string_view line) {
  for (const std::string& out : FSession.Line(line)) {
    FLog.Pass(out);
  }
}

void TStandIn::ReadOutput() {
  char chunk[4096];
  while (FChild && FChild->Output() >= 0) {
    ssize_t n = ::read(FChild->Output(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      return;
    }
    if (n <= 0) {
      FChild->CloseOutput();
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

void TStandIn::WatchHandshake() {
  if (std::optional<std::string> mark = FSession.Handshake(FWatch.State())) {
    FLog.Own(*mark);
    FHandshakeBy.reset();
  }
  if (FWatch.ViewerCame() && !FSession.Connected() && !FHandshakeBy && !FStopping &&
      !FRelay->ViewerGone()) {
    FHandshakeBy = TClock::now() + std::chrono::seconds(KHandshakeSeconds);
  }
  if (Passed(FHandshakeBy) && !FSession.Connected()) {
    FSession.HandshakeTimedOut(KHandshakeSeconds);
    FHandshakeBy.reset();
    FRelay->CloseViewer();
  }
  if (FRelay->ViewerGone() && !FRelay->ServerGone() && !FStopping) {
    // x11vnc ends by itself once its side closes; should it not, it is
    // asked to.
    if (!FWatch.ViewerCame()) {
      FRepeaterClosed = true;
    }
    FRelay->CloseServer();
    FTermAt = TClock::now() + KViewerGoneGrace;
  }
}

int TStandIn::Relay() {
  while (true) {
    if (FRelay) {
      FRelay->Move(FWatch);
      WatchHandshake();
    }
    ReadOutput();
    if (std::optional<int> status = FChild->TryCollect()) {
      // What it wrote before it ended is still in the pipe.
      ReadOutput();
      if (!FStopping && FSession.SharedMemoryFailed() && !FRetried &&
          FRelay->FromServerTotal() == 0 && !FRelay->ViewerGone()) {
        // x11vnc gave up before it spoke to the viewer: once more without
        // shared memory, on the same connection to the repeater.
        FRetried = true;
        FSession.NewRun();
        FLog.Own(OwnLine("no shared memory for x11vnc: reading the screen without it"));
        FRelay->ReplaceServer(StartX11vnc(true));
        continue;
      }
      // Its last bytes (a refusal's reason, say) go on if they can.
      FRelay->Move(FWatch);
      FRelay->CloseViewer();
      FRelay->CloseServer();
      if (FStopping) {
        return Stopped();
      }
      TSessionEnd end = FSession.Ended(*status, FWatch.ViewerCame(), FRepeaterClosed);
      FLog.Own(end.Line);
      return Finish(end.ExitStatus);
    }
    if (Passed(FTermAt)) {
      FTermAt.reset();
      FChild->Signal(SIGTERM);
      FKillAt = TClock::now() + KGrace;
    }
    if (Passed(FKillAt)) {
      FChild->Signal(SIGKILL);
      FKillAt = TClock::now() + milliseconds(10);
    }
    int timeout = Remaining(FKillAt, Remaining(FTermAt, Remaining(FHandshakeBy, -1)));
    pollfd fds[5];
    if (FRelay) {
      FRelay->Prepare(fds[0], fds[1]);
    } else {
      fds[0] = fds[1] = {-1, 0, 0};
    }
    fds[2] = {FChild->Output(), POLLIN, 0};
    PrepareCommon(fds[3], fds[4]);
    if (::poll(fds, 5, timeout) < 0 && errno != EINTR) {
      FLog.Own(OwnLine(PosixErrorMessage("stopped: cannot wait for x11vnc", errno)));
      Stop(0);
    }
    TakeCommon(fds[3], fds[4]);
  }
}

int TStandIn::Stopped() {
  if (FStopSignal == 0) {
    return Finish(1);
  }
  FLog.Own(OwnLine("stopped by signal " + std::to_string(FStopSignal)));
  return Finish(128 + FStopSignal);
}

int TStandIn::Finish(int status) {
  FLog.FlushWithin(KLastFlushMs);
  return status;
}

int TStandIn::Run() {
  TFileDescriptor connection = Dial();
  if (!connection.Valid()) {
    if (FStopping) {
      return Stopped();
    }
    FLog.Own(FSession.DialFailed().Line);
    return Finish(1);
  }
  ::fcntl(connection.Get(), F_SETFL, ::fcntl(connection.Get(), F_GETFL) | O_NONBLOCK);
  FRelay.emplace(std::move(connection), StartX11vnc(false));
  return Relay();
}

}  // namespace

int RunStandIn(const std::vector<std::string>& Arguments) {
  // Before anything is written: a reader that has gone must show as a
  // failed write, never end us by a signal before our own exit status.
  ::signal(SIGPIPE, SIG_IGN);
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
  // One that whoever started us ignores (SIGHUP under nohup, SIGINT in a
  // script's background job) stays ignored: a blocked signal would reach
  // the descriptor all the same.
  sigset_t handled;
  ::sigemptyset(&handled);
  ::sigaddset(&handled, SIGCHLD);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) {
      ::sigaddset(&handled, sig);
    }
  }
  ::sigprocmask(SIG_BLOCK, &handled, nullptr);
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
    return TStandIn(options, display, *x11vnc, signals.Get()).Run();
  } catch (const EStandIn& e) {
    Say(OwnLine(e.Message()));
    return 1;
  }
}
