#include "ProgramRun.h"

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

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
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const std::string line = NextLine(std::max<long>(left.count(), 1));
      seen += "\n  " + line;
      const std::size_t blank = line.find(' ');
      if (line == Suffix || (blank != std::string::npos && line.substr(blank + 1) == Suffix)) {
        return line;
      }
    }
  } catch (const std::runtime_error& error) {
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
  return std::stol(Line.substr(0, Line.find(' ')));
}
