#include "ChildLaunch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// Runs in the child between fork and execve: async-signal-safe calls only,
// no allocation, no locks (another thread of the parent may have held one at
// the fork).
[[noreturn]] void BecomeProgram(const TChildPlan& plan, pid_t parent) {
  int sources[3] = {plan.StdIn, plan.StdOut, plan.StdErr};
  // A pipe end may itself be 0, 1 or 2 (the tool started with them closed).
  // The targets are set in order, each by a dup2 onto its number, so a
  // source that is the number of an earlier target, which takes another
  // descriptor, would be overwritten before its own turn: only such a
  // source is lifted above 2 first, once however many targets it stands
  // for. Every other one stays where it is, so that a descriptor limit that
  // just fits the pipes, with no spare number, does not fail the child.
  for (int fd = 0; fd < 3; ++fd) {
    if (sources[fd] < 0 || sources[fd] == fd) {
      continue;  // fd is not overwritten
    }
    int lifted = -1;
    for (int later = fd + 1; later < 3; ++later) {
      if (sources[later] != fd) {
        continue;
      }
      if (lifted < 0 && (lifted = ::fcntl(fd, F_DUPFD, 3)) < 0) {
        ::_exit(127);
      }
      sources[later] = lifted;
    }
  }
  for (int target = 0; target < 3; ++target) {
    const int source = sources[target];
    if (source < 0) {
      continue;
    }
    // dup2 clears close-on-exec on the new descriptor, but onto its own
    // number it does nothing at all: there only the flag is cleared.
    if (source == target ? ::fcntl(target, F_SETFD, 0) < 0 : ::dup2(source, target) < 0) {
      ::_exit(127);
    }
  }
  // Nothing of the parent beyond the three standard streams reaches the
  // program: not the pipes of other children, not descriptors opened
  // without close-on-exec.
  CloseDescriptorsFrom(3, plan.HighestDescriptor);
  // Handlers of the parent make no sense in the program, and ignored
  // signals and the mask would survive execve: start from the defaults,
  // but for the signals the plan keeps ignored.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  ::sigemptyset(&defaults.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    const bool keep = ::sigismember(&plan.KeepIgnored, sig) == 1;
    // SIGKILL, SIGSTOP and libc's own refuse: harmless.
    ::sigaction(sig, keep ? &ignore : &defaults, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.ParentDeathSignal != 0) {
    // The parent may have died between the fork and here, and then no
    // signal will ever come: the child has been handed to another process
    // already, which getppid tells.
    if (::prctl(PR_SET_PDEATHSIG, plan.ParentDeathSignal) != 0 || ::getppid() != parent) {
      ::_exit(127);
    }
  }
  if (plan.Suspended) {
    ::kill(::getpid(), SIGSTOP);
  }
  ::execve(plan.Path, plan.Argv, plan.Envp);
  ::_exit(127);
}

}  // namespace

void CloseDescriptorsFrom(int Lowest, int HighestDescriptor) {
  // close_range closes in one call what would otherwise be a loop over
  // every possible descriptor; kernels and C libraries without it take the
  // loop.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  const int closed = ::close_range(static_cast<unsigned>(Lowest), ~0U, 0);
#elif defined(SYS_close_range)
  const int closed =
      static_cast<int>(::syscall(SYS_close_range, static_cast<unsigned>(Lowest), ~0U, 0));
#else
  const int closed = -1;
#endif
  if (closed != 0) {
    for (int fd = Lowest; fd < HighestDescriptor; ++fd) {
      ::close(fd);
    }
  }
}

pid_t LaunchChild(const TChildPlan& Plan) {
  // With every signal blocked no handler of the parent can run in the child
  // before the child has reset them; the child unblocks after the reset.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    BecomeProgram(Plan, parent);
  }
  int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return pid;
}

std::vector<char*> PointerArray(std::vector<std::string>& Strings) {
  std::vector<char*> pointers;
  pointers.reserve(Strings.size() + 1);
  for (std::string& s : Strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

int HighestDescriptor() {
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit <= 0 || limit > 1 << 20) {
    return 1 << 16;
  }
  return static_cast<int>(limit);
}
