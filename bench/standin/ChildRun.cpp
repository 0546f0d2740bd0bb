/*
 * Runs one child program and reaps it. The constructor launches it with SIGTERM as its
 * parent-death signal, and WaitForExit polls waitpid without blocking until a deadline. Stop
 * escalates from SIGTERM to SIGKILL. FCollected records that the child has been reaped, so Stop,
 * the destructor and HowEnded never wait on it twice.
 */
#include "ChildRun.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "ChildLaunch.h"
#include "ProgramRun.h"

TChildRun::TChildRun(std::vector<std::string> Argv, std::vector<std::string> Environment,
                     int StdOut, int StdErr)
    : FProcessID(LaunchProgram(std::move(Argv), std::move(Environment), StdOut, StdErr, SIGTERM)) {}

TChildRun::~TChildRun() {
  Stop(2000);
}

bool TChildRun::WaitForExit(long TimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!FCollected) {
    const pid_t got = ::waitpid(FProcessID, &FStatus, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it is treated as ended.
    if (got == FProcessID || (got < 0 && errno == ECHILD)) {
      FCollected = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    // The wait sleeps 2 ms between checks instead of blocking, so the deadline is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TChildRun::Stop(long GraceMs) {
  if (FCollected) {
    return;
  }
  ::kill(FProcessID, SIGTERM);
  if (!WaitForExit(GraceMs)) {
    ::kill(FProcessID, SIGKILL);
    // After SIGKILL the wait blocks, retrying only when a signal interrupts it.
    while (::waitpid(FProcessID, &FStatus, 0) < 0 && errno == EINTR) {
    }
    FCollected = true;
  }
}

std::string TChildRun::HowEnded() const {
  if (!FCollected) {
    return "still runs";
  }
  if (WIFSIGNALED(FStatus)) {
    const int signal = WTERMSIG(FStatus);
    return "was killed by signal " + std::to_string(signal) + " (" + ::sigabbrev_np(signal) + ")";
  }
  return "exited with status " + std::to_string(WEXITSTATUS(FStatus));
}

std::vector<std::string> EnvironmentWithDisplay(const std::string& Display) {
  std::vector<std::string> environment;
  for (std::string& entry : CurrentEnvironment()) {
    // Any inherited DISPLAY entry is dropped, so the environment holds exactly one.
    if (!entry.starts_with("DISPLAY=")) {
      environment.push_back(std::move(entry));
    }
  }
  environment.push_back("DISPLAY=" + Display);
  return environment;
}
