/*
 * Runs a test program as a child with piped streams and bounds every wait on it. TProgramRun owns
 * a TProcess that the constructor starts. NextLine and WaitForLine pull lines of its standard
 * output through FReader, which keeps state from one call to the next. WaitForExit polls until the
 * program ends, and the destructor kills and collects it if it is still running. EventTime parses
 * repeater event lines, and LaunchProgram starts a separate child through LaunchChild with
 * descriptors chosen by the caller.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "ChildLaunch.h"
#include "FileDescriptor.h"
#include "Net.h"

TProgramRun::TProgramRun(const std::string& CommandLine)
    : FProcess(std::make_unique<TProcess>(nullptr)) {
  FProcess->SetCommandLine(CommandLine);
  FProcess->SetOptions({poUsePipes});
  FProcess->Execute();
  FProcess->CloseInput();
}

TProgramRun::~TProgramRun() {
  if (FProcess->Running()) {
    ::kill(FProcess->ProcessID(), SIGKILL);
  }
  // Collecting the child here as well as killing it means that no process outlives the test
  // object.
  FProcess->WaitOnExit();
}

std::string TProgramRun::NextLine(long TimeoutMs) {
  std::optional<std::string> line = FReader.Next(FProcess->Output()->Handle(), TimeoutMs);
  if (!line) {
    throw std::runtime_error(FReader.AtEnd()
                                 ? "the program's output ended"
                                 : "no line within " + std::to_string(TimeoutMs) + " ms");
  }
  return *line;
}

std::string TProgramRun::WaitForLine(const std::string& Suffix, long TimeoutMs) {
  const TDeadline deadline = DeadlineIn(TimeoutMs);
  std::string seen;
  try {
    for (;;) {
      // The time left is taken again on each pass. It is clamped to at least 1 ms, so a deadline
      // that has passed still gives one short read, after which NextLine raises.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const std::string line = NextLine(std::max<long>(left.count(), 1));
      seen += "\n  " + line;
      const std::size_t blank = line.find(' ');
      // A line matches if it equals Suffix or if its text after the first blank does. For example,
      // "1234 paired ID:4711" matches "paired ID:4711".
      if (line == Suffix || (blank != std::string::npos && line.substr(blank + 1) == Suffix)) {
        return line;
      }
    }
  } catch (const std::runtime_error& error) {
    // Rethrown with every line read so far, so a failing test shows what the program did say.
    throw std::runtime_error("\"" + Suffix + "\" did not come (" + error.what() +
                             "); lines read:" + seen);
  }
}

int TProgramRun::WaitForExit(long TimeoutMs) {
  const TDeadline deadline = DeadlineIn(TimeoutMs);
  while (FProcess->Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(FProcess->ProcessID(), SIGKILL);
      FProcess->WaitOnExit();
      return -1;
    }
    // The exit is polled every 5 ms until the deadline. Once the deadline passes, the program is
    // killed and collected and -1 is returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return FProcess->ExitCode();
}

std::string TProgramRun::Stderr() {
  std::string text;
  char buffer[4096];
  // Only once the program has ended: then the read cannot block.
  while (!FProcess->Running() && FProcess->Stderr() != nullptr) {
    const std::size_t got = FProcess->Stderr()->Read(buffer, sizeof buffer);
    if (got == 0) {
      break;
    }
    text.append(buffer, got);
  }
  return text;
}

void TProgramRun::Signal(int Number) {
  // Once collected, its pid may be another process's.
  if (FProcess->Running()) {
    ::kill(FProcess->ProcessID(), Number);
  }
}

long EventTime(const std::string& Line) {
  // Takes the text before the first blank. std::stol raises when that text does not start with a
  // number.
  return std::stol(Line.substr(0, Line.find(' ')));
}

pid_t LaunchProgram(std::vector<std::string> Argv, std::vector<std::string> Environment, int StdOut,
                    int StdErr, int ParentDeathSignal) {
  // One /dev/null descriptor serves standard input and any output stream given as -1.
  TFileDescriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  std::vector<char*> args = PointerArray(Argv);
  std::vector<char*> envp = PointerArray(Environment);
  TChildPlan plan;
  // The plan points into Argv, args and envp, which all live until LaunchChild has returned.
  plan.Path = Argv.front().c_str();
  plan.Argv = args.data();
  plan.Envp = envp.data();
  plan.StdIn = nothing.Get();
  plan.StdOut = StdOut >= 0 ? StdOut : nothing.Get();
  plan.StdErr = StdErr >= 0 ? StdErr : nothing.Get();
  plan.HighestDescriptor = HighestDescriptor();
  plan.ParentDeathSignal = ParentDeathSignal;
  const pid_t pid = LaunchChild(plan);
  if (pid < 0) {
    throw std::runtime_error("cannot start " + Argv.front() + ": " + std::strerror(errno));
  }
  return pid;
}
