#include "Process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ChildLaunch.h"
#include "CommandLine.h"
#include "ExecutableSearch.h"
#include "InheritedSignals.h"

TProcess::TProcess(TComponent* AOwner) : TComponent(AOwner) {}

TProcess::~TProcess() = default;

const TClassInfo& TProcess::StaticClassInfo() {
  static const TClassInfo info{"TProcess",
                               &TComponent::StaticClassInfo(),
                               [](TComponent* owner) { return new TProcess(owner); },
                               {},
                               {},
                               {}};
  return info;
}

void TProcess::Execute() {
  FInput.reset();
  FOutput.reset();
  FStderr.reset();

  const bool usePipes = FOptions.Contains(poUsePipes);
  const bool mergeStderr = usePipes && FOptions.Contains(poStderrToOutPut);
  // Until the fork succeeds every pipe is owned here, so each failure below
  // closes them all on its way out.
  TPipe input;
  TPipe output;
  TPipe error;
  if (usePipes && (!MakePipe(input) || !MakePipe(output) || (!mergeStderr && !MakePipe(error)))) {
    throw EProcess("Failed to create pipes");
  }

  std::vector<std::string> arguments = SplitCommandLine(FCommandLine);
  if (arguments.empty()) {
    throw EProcess("Cannot execute empty command-line");
  }
  std::optional<std::string> path = FindExecutable(arguments.front(), std::getenv("PATH"));
  if (!path) {
    throw EProcess("Executable not found: \"" + arguments.front() + "\"");
  }
  std::vector<std::string> environment = CurrentEnvironment();
  std::vector<char*> argv = PointerArray(arguments);
  std::vector<char*> envp = PointerArray(environment);

  TChildPlan plan;
  plan.Path = path->c_str();
  plan.Argv = argv.data();
  plan.Envp = envp.data();
  if (usePipes) {
    plan.StdIn = input.ReadEnd.Get();
    plan.StdOut = output.WriteEnd.Get();
    plan.StdErr = mergeStderr ? output.WriteEnd.Get() : error.WriteEnd.Get();
  }
  // What the program was started with ignored stays so for its children.
  plan.KeepIgnored = InheritedIgnoredSignals();
  plan.Suspended = FOptions.Contains(poRunSuspended);
  plan.HighestDescriptor = HighestDescriptor();

  pid_t pid = LaunchChild(plan);
  if (pid < 0) {
    throw EProcess("Failed to Fork process");
  }
  FProcessID = pid;
  FRunning = true;
  FExitStatus = -1;
  // The child's ends close with the TPipe objects; the parent keeps its own.
  if (usePipes) {
    FInput = std::make_unique<TOutputPipeStream>(std::move(input.WriteEnd));
    FOutput = std::make_unique<TInputPipeStream>(std::move(output.ReadEnd));
    if (!mergeStderr) {
      FStderr = std::make_unique<TInputPipeStream>(std::move(error.ReadEnd));
    }
  }
  if (FOptions.Contains(poWaitOnExit)) {
    WaitOnExit();
  }
}

void TProcess::CloseInput() {
  FInput.reset();
}
void TProcess::CloseOutput() {
  FOutput.reset();
}
void TProcess::CloseStderr() {
  FStderr.reset();
}

bool TProcess::Terminate(int /*AExitCode*/) {
  // A collected child's ID may already belong to another process: only a
  // child that is still ours (running or a zombie) is signalled.
  if (!FRunning || ::kill(FProcessID, SIGTERM) != 0) {
    return false;
  }
  if (Running()) {
    ::kill(FProcessID, SIGKILL);
  }
  return true;
}

bool TProcess::Resume() {
  return FRunning && ::kill(FProcessID, SIGCONT) == 0;
}

bool TProcess::Running() {
  if (!FRunning) {
    return false;
  }
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(FProcessID, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) {
    return true;
  }
  // Collected now, or taken by someone else (ECHILD): ended either way.
  Collected(result == FProcessID ? status : -1);
  return false;
}

bool TProcess::WaitOnExit() {
  if (!FRunning) {
    return FProcessID != 0;
  }
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(FProcessID, &status, 0);
  } while (result < 0 && errno == EINTR);
  Collected(result == FProcessID ? status : -1);
  return true;
}

int TProcess::ExitCode() const {
  if (FExitStatus < 0 || !WIFEXITED(FExitStatus)) {
    return -1;
  }
  return WEXITSTATUS(FExitStatus);
}

void TProcess::Collected(int status) {
  FRunning = false;
  FExitStatus = status;
}
