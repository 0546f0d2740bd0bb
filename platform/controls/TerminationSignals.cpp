#include "TerminationSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "Application.h"
#include "Exception.h"

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler; written only before the handlers are installed and
// after they are taken away again.
int gWriteEnd = -1;

extern "C" void OnTerminationSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a signal that has not been taken: nothing is
  // lost when this write fails.
  [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
  errno = saved;
}

class TSignalPipe;
TSignalPipe* gPipe = nullptr;

[[noreturn]] void Fail() {
  throw Exception(PosixErrorMessage("Cannot watch for termination signals", errno));
}

// The pipe and the handlers, for the rest of the process. Made on the first
// call in main, so it goes only after every exit handler registered later,
// the one that frees the forms among them: a signal while OnDestroy stops a
// child still only writes to the pipe.
class TSignalPipe {
 public:
  TSignalPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
      Fail();
    }
    FReadEnd = ends[0];
    gWriteEnd = ends[1];
    gPipe = this;
  }

  // Sets the handler on each of the signals that is not ignored, and lets
  // those through: a mask that blocks them survives execve too, and would
  // keep a SIGTERM pending for ever.
  static void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts go on: the rest of the program needs
    // no EINTR handling for it.
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : kSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) {
        Fail();
      }
      if (current.sa_handler == SIG_IGN) {
        continue;
      }
      if (::sigaction(signal, &action, nullptr) != 0) {
        Fail();
      }
      sigaddset(&handled, signal);
    }
    // This thread's mask, which the threads started later inherit; one that
    // came pending is handled now.
    if (const int error = ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr); error != 0) {
      errno = error;
      Fail();
    }
  }

  ~TSignalPipe() {
    // The process is ending with main's status: a signal from here on is
    // ignored, not turned into a death by that signal, and no handler may
    // write to a descriptor number that is closed and perhaps reused.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : kSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 &&
          current.sa_handler == OnTerminationSignal) {
        ::sigaction(signal, &ignore, nullptr);
      }
    }
    ::close(gWriteEnd);
    gWriteEnd = -1;
    ::close(FReadEnd);
    gPipe = nullptr;
  }

  TSignalPipe(const TSignalPipe&) = delete;
  TSignalPipe& operator=(const TSignalPipe&) = delete;

  int ReadEnd() const { return FReadEnd; }

 private:
  int FReadEnd = -1;
};

}  // namespace

void CloseMainFormOnTerminationSignals() {
  static TSignalPipe pipe;
  TSignalPipe::InstallHandlers();
  // When the application is already initialised it starts watching now;
  // otherwise Initialize does.
  if (TApplication* application = TApplicationRef::Existing()) {
    application->WatchTerminationSignals();
  }
}

int TerminationSignalDescriptor() {
  return gPipe != nullptr ? gPipe->ReadEnd() : -1;
}

bool TakeTerminationSignals() {
  if (gPipe == nullptr) {
    return false;
  }
  bool any = false;
  char bytes[64];
  for (;;) {
    const ssize_t got = ::read(gPipe->ReadEnd(), bytes, sizeof bytes);
    if (got > 0) {
      any = true;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return any;  // empty (EAGAIN) or, never here, closed
    }
  }
}
